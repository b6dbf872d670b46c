#pragma once

// Sets a published field and emits its change signal on `owner`, only when the value differs:
// views bound to it redraw only on a real change.
template <typename Owner, typename T, typename Signal>
void updateProperty(Owner* owner, T& field, const T& value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    emit(owner->*changed)();
}
