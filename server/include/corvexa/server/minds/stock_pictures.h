// The stock pictures the server ships for minds: simple drawings of its own,
// served at /static/kb-thumbnails/<name> and offered by
// GET knowledge-base/static-images.
//
// Immutable; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvexa::server {

struct StockPicture {
  std::string_view name;         // the file name, such as "dunes.svg"
  std::string_view contentType;  // "image/svg+xml"
  std::string_view bytes;
};

// Every stock picture, in the order they are offered.
const std::vector<StockPicture>& stockPictures();

// The picture called `name`, or nullopt.
std::optional<StockPicture> findStockPicture(std::string_view name);

// The path under the public origin where the pictures live.
inline constexpr std::string_view kStockPicturePath = "/static/kb-thumbnails/";

}  // namespace corvexa::server
