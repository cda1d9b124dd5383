/*
 * Gives one set of free functions for the state every item kind shares (no-paint switch, enabled
 * flag, colour, instance key, bounds, shown value, text heights), so binder templates can be
 * written once for all item kinds. Each function picks its branch at compile time: animated items
 * are reached through Item(), and model-backed views through Model() or its Props() record.
 */
#pragma once
// Reading and setting what every item kind has, whether the item is an animated one (spinner,
// bouncer: the state lives in the item) or a model-backed view (container, gauge, speedometer).
#include "console/widgets/ItemHolders.h"

#include <string>
#include <type_traits>

namespace zt {

// True for any type derived from TAnimatedItemView. Because every accessor uses if constexpr on
// it, a type compiles only the branch it takes and needs only that branch's members.
template <typename T>
constexpr bool IsAnimatedItem = std::is_base_of_v<TAnimatedItemView, T>;

template <typename T>
bool ItemNoPaint(T& item) {
    if constexpr (IsAnimatedItem<T>)
        return item.Item().NoPaint();
    else
        return item.Model().NoPaint();
}
template <typename T>
void SetItemNoPaint(T& item, bool on) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetNoPaint(on);
    else
        item.Model().SetNoPaint(on);
}
template <typename T>
bool ItemEnabled(T& item) {
    // Model-backed items report the Enabled field of their properties record, while SetItemEnabled
    // changes it through the model's SetEnabled.
    if constexpr (IsAnimatedItem<T>)
        return item.Item().Enabled();
    else
        return item.Model().Props().Enabled;
}
template <typename T>
void SetItemEnabled(T& item, bool on) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetEnabled(on);
    else
        item.Model().SetEnabled(on);
}
template <typename T>
void SetItemColor(T& item, TColor color) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetColor(color);
    else
        item.Model().SetColor(color);
}
template <typename T>
std::string ItemKey(T& item) {
    if constexpr (IsAnimatedItem<T>)
        return item.Item().InstanceKey();
    else
        return item.Model().Props().InstanceKey;
}
template <typename T>
void SetItemKey(T& item, const std::string& key) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetInstanceKey(key);
    else
        item.Model().SetInstanceKey(key);
}
// Min and Max, or MinSpeed and MaxSpeed.
template <typename T>
double LowerBound(T& item) {
    if constexpr (IsAnimatedItem<T>)
        return item.Item().MinSpeed();
    else
        return item.Model().Props().Min;
}
template <typename T>
void SetLowerBound(T& item, double value) {
    // Animated bounds and speeds are floats, so a double narrows here; for example a bound of 0.1
    // is stored as the nearest float, and LowerBound reads it back widened.
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetMinSpeed(float(value));
    else
        item.Model().SetMin(value);
}
template <typename T>
void SetUpperBound(T& item, double value) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetMaxSpeed(float(value));
    else
        item.Model().SetMax(value);
}
// Position or Speed.
template <typename T>
void SetShownValue(T& item, double value) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetSpeed(float(value));
    else
        item.Model().SetPosition(value);
}

template <typename T>
void SetItemTextHeight(T& item, int height) {
    if constexpr (IsAnimatedItem<T>)
        item.Item().SetTextHeight(height);
    else
        item.Model().SetTextHeight(height);
}
template <typename T>
void SetItemTemplateHeight(T& item, int height) {
    if constexpr (IsAnimatedItem<T>) {
        // Animated items take the new height only when it differs from the one they hold; models
        // take every call.
        if (item.Item().TemplateHeight() != height)
            item.Item().SetTemplateHeight(height);
    } else {
        item.Model().SetTemplateHeight(height);
    }
}

} // namespace zt
