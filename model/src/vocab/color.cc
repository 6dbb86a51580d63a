/*
 * Holds the color palette as one constant table and answers lookups by color, by name and by
 * shade. A Color is used directly as a row index of kTable, and the position of a shade in
 * shadeNames is its column, so these orders must stay in step. The module also picks a color from
 * a caller's random source, and seededRandom supplies a repeatable one.
 */
#include "corvexa/model/vocab/color.h"

#include <cmath>

namespace corvexa {
namespace {

// The shades must follow the order of shadeNames, since a column has no label of its own.
struct ColorRow {
  std::string_view name;
  std::array<std::string_view, kShadeCount> shades;
};

// clang-format off
const std::array<ColorRow, kColorCount> kTable = {{
    {"pomegranate",  {"#FBF0F3", "#F5E0E5", "#F1CFD8", "#D36582", "#BE5B75", "#A95168", "#9E4C62", "#7F3D4E", "#5F2D3A", "#4A232E"}},
    {"orange",       {"#FFF2E8", "#FFECDC", "#FED7B6", "#FD7E14", "#E47112", "#CA6510", "#AF5911", "#984C0C", "#723909", "#592C07"}},
    {"persiangreen", {"#E7F6F2", "#DBF2EB", "#B4E3D5", "#0CA678", "#0B956C", "#0A8560", "#097D5A", "#076448", "#054B36", "#043A2A"}},
    {"teal",         {"#E8F7F9", "#DCF2F5", "#B6E5EB", "#15AABF", "#1399AC", "#118899", "#10808F", "#0D6673", "#094C56", "#073B43"}},
    {"purple",       {"#F5F3FF", "#EDE9FE", "#DDD6FE", "#8B5CF6", "#7D53DD", "#6F4AC5", "#6845B9", "#533794", "#3F296F", "#312056"}},
    {"blue",         {"#E9F3FD", "#DEEEFB", "#BADBF7", "#228BE6", "#1F7DCF", "#1B6FB8", "#1A68AD", "#14538A", "#0F3F67", "#0C3151"}},
    {"green",        {"#F3FAE9", "#ECF7DD", "#D0E4B5", "#66A80F", "#5C970E", "#52860C", "#4D7E0B", "#3D6509", "#2E4C07", "#243B05"}},
    {"yellow",       {"#FFF8E7", "#FFF3D6", "#FFEAB3", "#FFBA0A", "#E6A709", "#CC9508", "#8C5F15", "#704C11", "#54390D", "#412C0A"}},
    {"violet",       {"#F9EDFB", "#F5E4FA", "#EBC7F4", "#BE4BDB", "#AB44C5", "#983CAF", "#8F38A4", "#722D83", "#552263", "#431A4D"}},
    {"accent",       {"#ECEEFC", "#E3E5FA", "#C5CAF4", "#4354DD", "#3C4CC7", "#3643B1", "#323FA6", "#283285", "#1E2663", "#171D4D"}},
    {"melon",        {"#FFF4F6", "#FFEBEE", "#FFDCE2", "#FF8FA1", "#E68191", "#CC7281", "#AF5060", "#994D59", "#734048", "#593238"}},
    {"burntsienna",  {"#FDF1EE", "#FBE9E5", "#F8D2C9", "#E76F51", "#D06449", "#B95941", "#8B4331", "#723727", "#632F22", "#51271C"}},
    {"sandybrown",   {"#FEF6EF", "#FDEFE3", "#FCE2CE", "#F4A261", "#DC9257", "#C3824E", "#92613A", "#805533", "#6E492C", "#553922"}},
    {"burgundy",     {"#F6EAEC", "#F1E0E2", "#E3BFC3", "#A4303F", "#942B39", "#832632", "#7B242F", "#621D26", "#4A161C", "#391116"}},
    {"gray",         {"#EFF0EF", "#EFF0EF", "#DEE0DF", "#969C97", "#878C88", "#787D79", "#5A5E5B", "#505351", "#444644", "#353735"}},
    {"darkindigo",   {"#EBECF5", "#E2E3F1", "#C2C4E1", "#3B429F", "#353B8F", "#2F357F", "#2C3277", "#23285F", "#1B1E48", "#151738"}},
}};
// clang-format on

std::array<std::string_view, kColorCount> makeNames() {
  std::array<std::string_view, kColorCount> names{};
  for (size_t i = 0; i < kColorCount; ++i) names[i] = kTable[i].name;
  return names;
}

}  // namespace

const std::array<std::string_view, kShadeCount>& shadeNames() {
  // Position is the link to the table: "normal" is entry 3, so for blue it finds "#228BE6".
  static const std::array<std::string_view, kShadeCount> kNames = {
      "light",         "light-hover", "light-active", "normal",      "normal-hover",
      "normal-active", "dark",        "dark-hover",   "dark-active", "darker"};
  return kNames;
}

const std::array<std::string_view, kColorCount>& colors() {
  // Built from kTable on the first call, so the list of names cannot drift from the rows.
  static const std::array<std::string_view, kColorCount> kNames = makeNames();
  return kNames;
}

// The index is not checked, so color has to be a value below kColorCount.
std::string_view colorName(Color color) { return kTable[static_cast<size_t>(color)].name; }

std::optional<Color> colorFromName(std::string_view name) {
  for (size_t i = 0; i < kColorCount; ++i) {
    // Row i belongs to the enum value i; reordering the rows without the enum would return the
    // wrong color.
    if (kTable[i].name == name) return static_cast<Color>(i);
  }
  return std::nullopt;
}

const std::array<std::string_view, kShadeCount>& colorShades(Color color) {
  return kTable[static_cast<size_t>(color)].shades;
}

std::string_view colorShade(Color color, std::string_view shade) {
  const auto& names = shadeNames();
  for (size_t i = 0; i < kShadeCount; ++i) {
    if (names[i] == shade) return colorShades(color)[i];
  }
  // An unknown shade name gives an empty view rather than an error.
  return {};
}

Color getRandomColor(const std::function<double()>& random) {
  // Without a random source the result is the first color.
  double r = random ? random() : 0;
  // Written as a negation because every comparison with NaN is false; converting NaN or a negative
  // number to size_t below would be undefined.
  if (!(r >= 0)) r = 0;  // also NaN
  auto index = static_cast<size_t>(std::floor(r * kColorCount));
  // A source that returns 1 lands one past the end. With 16 colors, 0.5 gives index 8 and 1.0
  // gives 16, which becomes 15.
  if (index >= kColorCount) index = kColorCount - 1;
  return static_cast<Color>(index);
}

std::function<double()> seededRandom(uint64_t seed) {
  // The state lives inside the returned function, so the same seed repeats the same sequence, and
  // a copy continues independently from where it was made.
  return [state = seed]() mutable {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // A double holds 53 significant bits, so the conversion is exact and the result stays in [0,
    // 1).
    return static_cast<double>(z >> 11) * 0x1.0p-53;  // 53 random bits
  };
}

}  // namespace corvexa
