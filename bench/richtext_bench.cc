// Note bodies in the model, natively: loading a stored body for the editor
// (parse, shape check and the normaliser's one pass) and the normaliser alone
// on an already parsed document, for 1,000 and 10,000 top-level blocks, clean
// and with 30 % of them needing repair. The documents follow the shapes of
// bench/richtext_documents.mjs (which the WebAssembly and Slate side by side
// in bench/richtext_normalize.mjs uses), with fixed words.
//
//   build/bench/richtext_bench
#include <benchmark/benchmark.h>

#include <string>

#include "corvexa/model/json/json.h"
#include "corvexa/model/richtext/normalize.h"

namespace {

using namespace corvexa;

// Six shapes in turn, by block index. The index also goes into the mention's id: block 10 takes
// case 4 and names "node-10".
std::string cleanBlock(int i) {
  switch (i % 6) {
    case 0:
      return R"({"type":"heading-two","children":[{"text":"river stone field notes"}]})";
    case 1:
      return R"({"type":"paragraph","children":[{"text":"maple quiet orbit lantern copper meadow river stone "},)"
             R"({"text":"field notes maple","bold":true},{"text":"."}]})";
    case 2:
      return R"({"type":"bulleted-list","children":[{"type":"list-item","children":[{"text":"orbit lantern copper"}]},)"
             R"({"type":"list-item","children":[{"text":"meadow river stone"}]}]})";
    case 3:
      return R"({"type":"paragraph","children":[{"text":"See "},{"type":"link","url":"https://example.com/a",)"
             R"("href":"https://example.com/a","children":[{"text":"the page"}]},{"text":" quiet orbit lantern"}]})";
    case 4:
      return R"({"type":"paragraph","children":[{"text":"With "},{"type":"mention","value":{"type":"Note",)"
             R"("node":{"id":"node-)" +
             std::to_string(i) +
             R"(","name":"Another note"}},"children":[{"text":"Another note"}]},{"text":" copper meadow"}]})";
    default:
      return R"({"type":"block-quote","children":[{"text":"river stone field notes maple quiet orbit lantern"}]})";
  }
}

// i counts the broken blocks so far, not the position in the document, so the five shapes come in
// equal shares: stray text at the top level, a paragraph as a list's child, a link without href,
// adjacent plain texts, and a paragraph without children.
std::string brokenBlock(int i) {
  switch (i % 5) {
    case 0:
      return R"({"text":"stray text at the top level"})";
    case 1:
      return R"({"type":"numbered-list","children":[{"type":"list-item","children":[{"text":"first"}]},)"
             R"({"type":"paragraph","children":[{"text":"a paragraph in a list"}]}]})";
    case 2:
      return R"({"type":"paragraph","children":[{"type":"link","url":"https://example.com/b",)"
             R"("children":[{"text":"bare link"}]},{"text":"after it"}]})";
    case 3:
      return R"({"type":"paragraph","children":[{"text":"three"},{"text":" leaves"},{"text":" to merge"}]})";
    default:
      return R"({"type":"paragraph","children":[]})";
  }
}

std::string document(int blocks, int brokenPercent) {
  std::string out = "[";
  int repaired = 0;
  for (int i = 0; i < blocks; ++i) {
    if (i > 0) out += ',';
    // Every (100 / percent)-th block needs a repair, spread evenly.
    const bool broken = brokenPercent > 0 && (i * brokenPercent) / 100 >= repaired;
    // With 30 percent, i * 30 / 100, rounded down, first reaches 0, 1, 2 and 3 at blocks 0, 4, 7
    // and 10, and those are broken; 1,000 blocks hold 300 of them. repaired++ passes the old
    // count, so the first broken block gets shape 0.
    out += broken ? brokenBlock(repaired++) : cleanBlock(i);
  }
  return out + "]";
}

void LoadContent(benchmark::State& state) {
  const std::string text =
      document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t repairs = 0;
  for (auto _ : state) {
    // Parsing is part of the load and is timed. loadContent gets a pointer to the parsed value, so
    // each pass starts from a fresh one.
    auto parsed = json::parse(text);
    richtext::LoadedContent loaded = richtext::loadContent(&parsed.value());
    repairs = loaded.repairs;
    benchmark::DoNotOptimize(loaded.document);
  }
  state.counters["repairs"] = static_cast<double>(repairs);
  state.counters["bytes"] = static_cast<double>(text.size());
}

void NormalizeOnly(benchmark::State& state) {
  const std::string text =
      document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    auto parsed = json::parse(text);
    // Made anew for each pass, since the normaliser receives the document with its allocator and
    // should meet unrepaired content each time. It is freed at the end of the pass, after timing
    // has resumed.
    json::Document doc = std::move(parsed.value());
    state.ResumeTiming();
    benchmark::DoNotOptimize(richtext::normalizeContent(doc, doc.GetAllocator()));
  }
}

// range(0) is the number of blocks and range(1) the percentage of broken ones, run in all four
// combinations.
BENCHMARK(LoadContent)->ArgsProduct({{1000, 10000}, {0, 30}})->Unit(benchmark::kMillisecond);
BENCHMARK(NormalizeOnly)->ArgsProduct({{1000, 10000}, {0, 30}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
