// Color: the tints of minds' items and areas, and the one colour table of the
// system. Each of the sixteen names has ten shades (hexadecimal red, green,
// blue): `light` for backgrounds and badges, `normal` for lines, rings and
// selection, `dark` for icons and text on the light shade; the "-hover" and
// "-active" shades are the pointer-over and pressed states of the shade they
// extend, and `darker` is the deepest shade.
//
// `accent` is the client's brand colour and the default wherever a record has
// no colour. Constant tables; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace corvexa {

// In the order in which pickers show them (the list `colors`).
enum class Color {
  kPomegranate,
  kOrange,
  kPersiangreen,
  kTeal,
  kPurple,
  kBlue,
  kGreen,
  kYellow,
  kViolet,
  kAccent,
  kMelon,
  kBurntsienna,
  kSandybrown,
  kBurgundy,
  kGray,
  kDarkindigo,
};

inline constexpr size_t kColorCount = 16;
inline constexpr Color kDefaultColor = Color::kAccent;

// The shade names, in table order: "light", "light-hover", "light-active",
// "normal", "normal-hover", "normal-active", "dark", "dark-hover",
// "dark-active", "darker".
inline constexpr size_t kShadeCount = 10;
const std::array<std::string_view, kShadeCount>& shadeNames();

// The sixteen names as records store them ("pomegranate" … "darkindigo"), in
// picker order.
const std::array<std::string_view, kColorCount>& colors();

std::string_view colorName(Color color);
// The colour with that stored name; nullopt for any other text.
std::optional<Color> colorFromName(std::string_view name);

// The ten shades of `color` ("#FBF0F3" …), in the order of shadeNames().
const std::array<std::string_view, kShadeCount>& colorShades(Color color);
// One shade by its name; empty for an unknown shade name.
std::string_view colorShade(Color color, std::string_view shade);

// One of the sixteen colours, each with equal probability. `random` gives a
// number in [0, 1) (as Math.random does); a value outside that range is
// clamped into it.
Color getRandomColor(const std::function<double()>& random);

// A reproducible source for getRandomColor and other uniform choices: numbers
// in [0, 1) from a 64-bit seed (splitmix64). Each call of the returned
// function advances its own state.
std::function<double()> seededRandom(uint64_t seed);

}  // namespace corvexa
