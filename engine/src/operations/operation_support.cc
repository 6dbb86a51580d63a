/*
 * Reads fields of the store's JSON slices and picks random colour names from one process-wide
 * number source, which can be replaced or is seeded on first use.
 */
#include "operation_support.h"

#include <random>

#include "corvexa/engine/operations/content_operations.h"
#include "corvexa/engine/store/json_slice.h"
#include "corvexa/model/vocab/color.h"

namespace corvexa::engine::operations {
namespace support {

const json::Value* storeField(OperationEnv& env, std::string_view slice, std::string_view field) {
  // The cast also gives null for a slice of another type.
  const auto* s = dynamic_cast<const JsonSlice*>(env.store.slice(slice));
  return s ? s->get(field) : nullptr;
}

namespace {
std::function<double()>& randomSource() {
  static std::function<double()> source;
  return source;
}
}  // namespace

std::string randomColorName() {
  auto& source = randomSource();
  // Also the case after setContentRandomSource() was given an empty function.
  if (!source) source = seededRandom(std::random_device{}());
  return std::string(colorName(getRandomColor(source)));
}

}  // namespace support

void setContentRandomSource(std::function<double()> random) {
  support::randomSource() = std::move(random);
}

}  // namespace corvexa::engine::operations
