#pragma once

#include <QQmlApplicationEngine>

class MacViewModel;

// Puts the window's objects where the views find them and loads the main window.
namespace Application {

// Makes `viewModel` the views' ViewModel, installs the symbol images and loads the window into
// `engine`. Returns false when the window could not be created.
bool loadMainWindow(QQmlApplicationEngine& engine, MacViewModel& viewModel);

// Only the view model for the views, for tests that load single views.
void registerViewTypes(MacViewModel& viewModel);

} // namespace Application
