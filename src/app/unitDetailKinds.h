// Registers the windows of the detail kinds with the main window: each window layer adds its kinds here.
#pragma once

class TfrmMain;

//! Registers every detail kind the program has with Main (factories, show hooks, free-standing kinds) and
//! wires the menu entries of the window layers.
void RegisterDetailKinds(TfrmMain& Main);
