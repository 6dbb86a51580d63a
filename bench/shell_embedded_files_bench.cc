// What the desktop app spends per request on its embedded files: finding the
// file and decompressing it (Brotli), for the largest files of the client.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "corvexa/shell/assets/asset_table.h"

namespace {

using corvexa::shell::AssetTable;
using corvexa::shell::EmbeddedFile;

// Sorts pointers instead of the entries themselves, largest `size` first. The result is shorter
// than `n` when fewer files are embedded, so callers must check its length before indexing.
std::vector<const EmbeddedFile*> largestFiles(size_t n) {
  std::vector<const EmbeddedFile*> files;
  for (const EmbeddedFile& f : corvexa::shell::embeddedFiles()) files.push_back(&f);
  std::sort(files.begin(), files.end(), [](auto* a, auto* b) { return a->size > b->size; });
  if (files.size() > n) files.resize(n);
  return files;
}

void BM_ServeLargestFile(benchmark::State& state) {
  auto files = largestFiles(4);
  // Checked before `files` is indexed: with two embedded files, arguments 2 and 3 end here with an
  // error instead of reading past the end.
  if (static_cast<size_t>(state.range(0)) >= files.size()) {
    state.SkipWithError("the web client is not embedded");
    return;
  }
  const EmbeddedFile* file = files[state.range(0)];
  // Built outside the timed loop, so only lookup and decompression are measured.
  AssetTable table(corvexa::shell::embeddedFiles());
  for (auto _ : state) {
    const EmbeddedFile* found = table.resolve(file->path);
    auto body = corvexa::shell::decompress(*found);
    benchmark::DoNotOptimize(body);
  }
  state.SetLabel(file->path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file->size));
}
// Arguments 0 to 3 are indexes into the four files requested from `largestFiles(4)`; change both
// together.
BENCHMARK(BM_ServeLargestFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Times the lookup alone, with no decompression.
void BM_ResolveClientRoute(benchmark::State& state) {
  AssetTable table(corvexa::shell::embeddedFiles());
  for (auto _ : state) benchmark::DoNotOptimize(table.resolve("/6543/library"));
}
BENCHMARK(BM_ResolveClientRoute);

}  // namespace

BENCHMARK_MAIN();
