#pragma once
// The item widgets measure a font's line height as the rendered height of these letters.
namespace zt {

inline constexpr char TextSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace zt
