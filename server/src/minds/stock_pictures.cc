/*
 * Holds a small set of SVG drawings compiled into the program and looks them up by file name. The
 * drawings are constants, gathered into one table on first use; a lookup walks that table and
 * hands back a copy of the entry, or nothing. No file is read, so a new picture needs both its
 * constant and a row in the table.
 */
#include "corvexa/server/minds/stock_pictures.h"

namespace corvexa::server {
namespace {

// Each drawing is 640 by 360, flat shapes on a gradient, no text and no
// outside references.
constexpr std::string_view kDunes =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">)svg"
    R"svg(<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">)svg"
    R"svg(<stop offset="0" stop-color="#FED7B6"/><stop offset="1" stop-color="#FFF2E8"/></linearGradient></defs>)svg"
    R"svg(<rect width="640" height="360" fill="url(#s)"/>)svg"
    R"svg(<circle cx="470" cy="120" r="46" fill="#FD7E14"/>)svg"
    R"svg(<path d="M0 250C120 190 220 200 330 240S540 280 640 220V360H0Z" fill="#F4A261"/>)svg"
    R"svg(<path d="M0 300C140 250 260 270 380 300S560 330 640 290V360H0Z" fill="#E76F51"/>)svg"
    R"svg(</svg>)svg";

// The raw strings need the svg delimiter because url(#s)" holds the two characters that would end
// a plain raw literal. Adjacent pieces are joined with nothing between them. In each wave, T
// mirrors the previous control point: (80,160) reflected about (160,200) gives (240,240), so a
// crest is followed by a trough.
constexpr std::string_view kWaves =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">)svg"
    R"svg(<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">)svg"
    R"svg(<stop offset="0" stop-color="#DCF2F5"/><stop offset="1" stop-color="#B6E5EB"/></linearGradient></defs>)svg"
    R"svg(<rect width="640" height="360" fill="url(#s)"/>)svg"
    R"svg(<path d="M0 200Q80 160 160 200T320 200T480 200T640 200V360H0Z" fill="#15AABF"/>)svg"
    R"svg(<path d="M0 250Q80 210 160 250T320 250T480 250T640 250V360H0Z" fill="#1399AC"/>)svg"
    R"svg(<path d="M0 300Q80 260 160 300T320 300T480 300T640 300V360H0Z" fill="#0D6673"/>)svg"
    R"svg(</svg>)svg";

// Paint order gives the depth: the hill comes first, then the olive trees, then the green ones in
// front. The hill's top is at y 250 in the middle, so trunks ending at 290 and 300 stand inside
// it.
constexpr std::string_view kForest =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">)svg"
    R"svg(<rect width="640" height="360" fill="#ECF7DD"/>)svg"
    R"svg(<path d="M0 280C160 240 480 240 640 280V360H0Z" fill="#66A80F"/>)svg"
    R"svg(<g fill="#3D6509"><path d="M110 290L150 150L190 290Z"/><path d="M200 290L250 110L300 290Z"/>)svg"
    R"svg(<path d="M330 290L370 170L410 290Z"/><path d="M430 290L480 120L530 290Z"/></g>)svg"
    R"svg(<g fill="#0A8560"><path d="M160 300L185 220L210 300Z"/><path d="M390 300L420 200L450 300Z"/></g>)svg"
    R"svg(</svg>)svg";

// The crescent is a pale disc of radius 34 partly covered by one of radius 30, shifted 14 right
// and 10 up. The cover's fill is close to the gradient's colour at that height, so a change of sky
// colours needs a new fill there too.
constexpr std::string_view kNightSky =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">)svg"
    R"svg(<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">)svg"
    R"svg(<stop offset="0" stop-color="#151738"/><stop offset="1" stop-color="#3B429F"/></linearGradient></defs>)svg"
    R"svg(<rect width="640" height="360" fill="url(#s)"/>)svg"
    R"svg(<circle cx="520" cy="90" r="34" fill="#FFF8E7"/><circle cx="534" cy="80" r="30" fill="#1B1E48"/>)svg"
    R"svg(<g fill="#FFEAB3"><circle cx="80" cy="60" r="3"/><circle cx="180" cy="110" r="2"/>)svg"
    R"svg(<circle cx="300" cy="50" r="3"/><circle cx="390" cy="140" r="2"/><circle cx="120" cy="170" r="2"/></g>)svg"
    R"svg(<path d="M0 300L120 230L220 280L350 200L480 290L640 240V360H0Z" fill="#1E2663"/>)svg"
    R"svg(</svg>)svg";

// The square and the triangle are slightly transparent, so the overlaps show: the circle reaches x
// 310 while the square starts at 300.
constexpr std::string_view kShapes =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">)svg"
    R"svg(<rect width="640" height="360" fill="#F5F3FF"/>)svg"
    R"svg(<circle cx="200" cy="170" r="110" fill="#8B5CF6"/>)svg"
    R"svg(<rect x="300" y="90" width="180" height="180" rx="24" fill="#BE4BDB" opacity="0.85"/>)svg"
    R"svg(<path d="M430 300L520 140L610 300Z" fill="#FF8FA1" opacity="0.9"/>)svg"
    R"svg(</svg>)svg";

// Grid lines lie every 128 units across and every 90 down, which makes five columns and four rows.
// The dots and the bends of the line use the same crossings, so moving one means moving the other.
// Without fill="none" the bent line would be filled as a shape.
constexpr std::string_view kGrid =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">)svg"
    R"svg(<rect width="640" height="360" fill="#ECEEFC"/>)svg"
    R"svg(<g stroke="#C5CAF4" stroke-width="2"><path d="M0 90H640M0 180H640M0 270H640"/>)svg"
    R"svg(<path d="M128 0V360M256 0V360M384 0V360M512 0V360"/></g>)svg"
    R"svg(<g stroke="#4354DD" stroke-width="4" fill="none"><path d="M128 270L256 90L384 180L512 90"/></g>)svg"
    R"svg(<g fill="#4354DD"><circle cx="128" cy="270" r="12"/><circle cx="256" cy="90" r="12"/>)svg"
    R"svg(<circle cx="384" cy="180" r="12"/><circle cx="512" cy="90" r="12"/></g>)svg"
    R"svg(</svg>)svg";

}  // namespace

const std::vector<StockPicture>& stockPictures() {
  // Built once, on the first call, and shared by later callers, so the returned reference stays
  // valid while the program runs. The names here are the lookup keys and need not match the
  // constants: kGrid is found as graph.svg.
  static const std::vector<StockPicture> kPictures = {
      {"dunes.svg", "image/svg+xml", kDunes},   {"waves.svg", "image/svg+xml", kWaves},
      {"forest.svg", "image/svg+xml", kForest}, {"night-sky.svg", "image/svg+xml", kNightSky},
      {"shapes.svg", "image/svg+xml", kShapes}, {"graph.svg", "image/svg+xml", kGrid},
  };
  return kPictures;
}

// The match is exact and case-sensitive, extension included: "waves" finds nothing, "waves.svg"
// does.
std::optional<StockPicture> findStockPicture(std::string_view name) {
  for (const auto& p : stockPictures()) {
    if (p.name == name) return p;
  }
  return std::nullopt;
}

}  // namespace corvexa::server
