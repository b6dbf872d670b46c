#pragma once

// The settings file holds this computer's identity, which phones treat as a pairing: it is made
// readable by the user only (0600), and the folder it lives in as well (0700) when we make it.
// Called once at start, after the application's name is set and before anything is written. A
// file or folder that already exists is left as the user has it, but the file is narrowed to
// 0600 when others could read it.
void makeSettingsPrivate();
