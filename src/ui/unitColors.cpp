#include "ui/unitColors.h"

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
    if (Value == clDefault)
        return {};
    if (Value < 0) {
        const auto Role = SystemColorRole(static_cast<int>(static_cast<std::uint32_t>(Value) & 0xFF));
        return Role ? Palette.color(*Role) : QColor();
    }
    return ColorFromBGR(Value);
}
