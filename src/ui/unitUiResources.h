// The pictures built into the window layer: the product pictures of page headers and the start page.
#pragma once

#include <QPixmap>

//! Makes the built-in pictures available (safe to call more than once).
void InitUiResources();
//! The picture "ImageKorvane".
QPixmap ImageKorvane();
//! The picture "ImagePlyx".
QPixmap ImagePlyx();
