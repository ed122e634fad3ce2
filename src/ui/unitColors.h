// Colours of the engine and of the style files (BGR integers, system colours) as Qt colours.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>
#include <optional>

//! The "default" colour value of the style files: no colour of its own.
constexpr std::int32_t clDefault = 0x20000000;

//! A colour $00BBGGRR (blue in the high byte) as a Qt colour.
QColor ColorFromBGR(std::int32_t Value);
//! A Qt colour as $00BBGGRR.
std::int32_t ColorToBGR(const QColor& Colour);
//! The palette role of a system colour index (window, window text, button face and text, highlight,
//! highlighted text, active caption and its text, info background and text, 3-D shadow and light); none for
//! any other index.
std::optional<QPalette::ColorRole> SystemColorRole(int Index);
//! A colour value of the style files: a BGR integer, or a system colour (0x80000000 | index) taken from
//! Palette; an invalid colour for clDefault and for unknown system colours.
QColor ColorFromValue(std::int32_t Value, const QPalette& Palette);

//! The relative luminance of a colour (sRGB channels linearised), from 0 for black to 1 for white.
double RelativeLuminance(const QColor& Colour);
//! The contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double ContrastRatio(const QColor& First, const QColor& Second);
//! Black or white, whichever reads better on Background.
QColor ReadableTextOn(const QColor& Background);
//! The link colour of a theme that names none: blue on a light background (or none), light blue on a dark
//! one, black or white where neither reads.
QColor DefaultLinkColor(const QColor& Background);
