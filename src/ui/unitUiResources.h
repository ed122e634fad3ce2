// The pictures built into the window layer: the product pictures of page headers and the start page.
#pragma once

#include <QPixmap>

//! The picture "ImageKorvane".
QPixmap ImageKorvane();
//! The picture "ImagePlyx".
QPixmap ImagePlyx();
