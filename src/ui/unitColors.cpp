/*
 * Turns the style files' colour integers into Qt colours and picks readable text and link colours
 * from contrast ratios.
 */
#include "ui/unitColors.h"

#include <algorithm>
#include <cmath>

// The low byte is red, so 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor ColorFromBGR(std::int32_t Value) {
    const auto Bits = static_cast<std::uint32_t>(Value);
    return QColor(static_cast<int>(Bits & 0xFF), static_cast<int>((Bits >> 8) & 0xFF),
                  static_cast<int>((Bits >> 16) & 0xFF));
}

std::int32_t ColorToBGR(const QColor& Colour) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Colour.red()) |
                                     (static_cast<std::uint32_t>(Colour.green()) << 8) |
                                     (static_cast<std::uint32_t>(Colour.blue()) << 16));
}

// Active caption shares the highlight role, and caption text shares highlighted text.
std::optional<QPalette::ColorRole> SystemColorRole(int Index) {
    switch (Index) {
    case 5: // window
        return QPalette::Window;
    case 8: // window text
        return QPalette::WindowText;
    case 15: // button face
        return QPalette::Button;
    case 18: // button text
        return QPalette::ButtonText;
    case 13: // highlight
    case 2:  // active caption
        return QPalette::Highlight;
    case 14: // highlighted text
    case 9:  // caption text
        return QPalette::HighlightedText;
    case 24: // info background
        return QPalette::ToolTipBase;
    case 23: // info text
        return QPalette::ToolTipText;
    case 16: // 3-D shadow
        return QPalette::Dark;
    case 20: // 3-D light
        return QPalette::Light;
    default:
        return std::nullopt;
    }
}

QColor ColorFromValue(std::int32_t Value, const QPalette& Palette) {
    // Tested before the sign check because clDefault is positive and would otherwise decode as a
    // BGR colour.
    if (Value == clDefault)
        return {};
    if (Value < 0) {
        // The low byte is the system index, so 0x8000000F gives index 15, the button colour.
        const auto Role = SystemColorRole(static_cast<int>(static_cast<std::uint32_t>(Value) & 0xFF));
        return Role ? Palette.color(*Role) : QColor();
    }
    return ColorFromBGR(Value);
}

double RelativeLuminance(const QColor& Colour) {
    auto Linear = [](int Channel) {
        const double Value = Channel / 255.0;
        // Standard sRGB linearisation: values up to 0.04045 are scaled linearly, and higher values
        // use the 2.4 power curve.
        return Value <= 0.04045 ? Value / 12.92 : std::pow((Value + 0.055) / 1.055, 2.4);
    };
    const QColor Rgb = Colour.toRgb();
    return 0.2126 * Linear(Rgb.red()) + 0.7152 * Linear(Rgb.green()) + 0.0722 * Linear(Rgb.blue());
}

double ContrastRatio(const QColor& First, const QColor& Second) {
    const double A = RelativeLuminance(First);
    const double B = RelativeLuminance(Second);
    // The 0.05 offset keeps the ratio finite. White against black gives 1.05 / 0.05 = 21.
    return (std::max(A, B) + 0.05) / (std::min(A, B) + 0.05);
}

QColor ReadableTextOn(const QColor& Background) {
    const QColor Black(0, 0, 0);
    const QColor White(255, 255, 255);
    // On a tie, black is chosen.
    return ContrastRatio(Background, Black) >= ContrastRatio(Background, White) ? Black : White;
}

QColor DefaultLinkColor(const QColor& Background) {
    const QColor Blue(0, 0, 255);
    const QColor LightBlue(138, 180, 248);
    if (!Background.isValid())
        return Blue;
    const QColor Better =
        ContrastRatio(Blue, Background) >= ContrastRatio(LightBlue, Background) ? Blue : LightBlue;
    // The better blue is kept only if it reaches 4.5:1. On white, blue's luminance of 0.0722 gives
    // 1.05 / 0.1222 ≈ 8.6, so blue is kept.
    return ContrastRatio(Better, Background) >= 4.5 ? Better : ReadableTextOn(Background);
}
