#include "console/core/ColorNames.h"

#include "common/TextUtil.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace zt {

namespace {

struct TColorName {
    TColor Color;
    const char* Name;
};

// The names old settings and pages files use, in the order the colour lists show them.
constexpr std::array<TColorName, 52> ColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
}};

// Desktop colours of the classic scheme, by system colour index (index 25 is unused).
constexpr std::array<TColor, 31> SystemColors{{
    RGBColor(212, 208, 200), // scroll bar
    RGBColor(58, 110, 165),  // desktop
    RGBColor(10, 36, 106),   // active caption
    RGBColor(128, 128, 128), // inactive caption
    RGBColor(212, 208, 200), // menu
    RGBColor(255, 255, 255), // window
    RGBColor(0, 0, 0),       // window frame
    RGBColor(0, 0, 0),       // menu text
    RGBColor(0, 0, 0),       // window text
    RGBColor(255, 255, 255), // caption text
    RGBColor(212, 208, 200), // active border
    RGBColor(212, 208, 200), // inactive border
    RGBColor(128, 128, 128), // application workspace
    RGBColor(10, 36, 106),   // highlight
    RGBColor(255, 255, 255), // highlight text
    RGBColor(212, 208, 200), // button face
    RGBColor(128, 128, 128), // button shadow
    RGBColor(128, 128, 128), // grey text
    RGBColor(0, 0, 0),       // button text
    RGBColor(212, 208, 200), // inactive caption text
    RGBColor(255, 255, 255), // button highlight
    RGBColor(64, 64, 64),    // 3D dark shadow
    RGBColor(212, 208, 200), // 3D light
    RGBColor(0, 0, 0),       // tooltip text
    RGBColor(255, 255, 225), // tooltip background
    RGBColor(0, 0, 0),       // unused
    RGBColor(0, 0, 128),     // hot-tracked item
    RGBColor(166, 202, 240), // gradient of the active caption
    RGBColor(192, 192, 192), // gradient of the inactive caption
    RGBColor(49, 106, 197),  // menu highlight
    RGBColor(212, 208, 200), // menu bar
}};

bool ParseUnsigned32(std::string_view digits, int base, uint32_t& value) {
    if (digits.empty())
        return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    return ec == std::errc() && end == digits.data() + digits.size();
}

// Decimal as signed or unsigned 32-bit; a negative number keeps its bit pattern.
bool ParseDecimal32(std::string_view text, uint32_t& value) {
    if (!text.empty() && text.front() == '-') {
        uint32_t magnitude = 0;
        if (!ParseUnsigned32(text.substr(1), 10, magnitude) || magnitude > 0x80000000u)
            return false;
        value = uint32_t(0) - magnitude;
        return true;
    }
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return ParseUnsigned32(text, 10, value);
}

} // namespace

std::string ColorToString(TColor color) {
    for (const auto& entry : ColorNames)
        if (entry.Color == color)
            return entry.Name;
    char text[16];
    std::snprintf(text, sizeof text, "$%.8X", unsigned(color));
    return text;
}

TColor StringToColor(const std::string& text, bool* ok) {
    if (ok)
        *ok = true;
    for (const auto& entry : ColorNames)
        if (SameText(text, entry.Name))
            return entry.Color;
    const std::string trimmed = Trim(text);
    std::string_view number = trimmed;
    uint32_t value = 0;
    bool parsed = false;
    if (number.starts_with('$'))
        parsed = ParseUnsigned32(number.substr(1), 16, value);
    else if (number.starts_with("0x") || number.starts_with("0X"))
        parsed = ParseUnsigned32(number.substr(2), 16, value);
    else
        parsed = ParseDecimal32(number, value);
    if (parsed)
        return value;
    if (ok)
        *ok = false;
    return clBlack;
}

TColor ColorToRGB(TColor color) {
    if ((color & 0xFF000000) == clSystemColor) {
        size_t index = color & 0xFF;
        return index < SystemColors.size() ? SystemColors[index] : clBlack;
    }
    return color & 0x00FFFFFF;
}

} // namespace zt
