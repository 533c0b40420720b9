// lf_table_gen OUT.inc   writes the built-in glottal shape table
// lf_table_gen --row i   prints row i as the rules give it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/voice/LfShapeTable.h"
#include "engine/voice/LfTableRules.h"

int main(int argc, char** argv) {
  using namespace morvanta;
  if (argc == 3 && std::strcmp(argv[1], "--row") == 0) {
    char* end = nullptr;
    const long row = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || row < 0 || row >= kLfShapeTableRows) {
      std::fprintf(stderr, "lf_table_gen: row must be 0 ... %d\n", kLfShapeTableRows - 1);
      return 1;
    }
    std::fputs(lfShapeRowText(static_cast<int>(row)).c_str(), stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: lf_table_gen OUT.inc | lf_table_gen --row i\n");
    return 1;
  }
  const std::string text = lfShapeTableSource();
  const std::string temporary = std::string(argv[1]) + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "lf_table_gen: cannot write %s\n", argv[1]);
    return 2;
  }
  if (std::rename(temporary.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "lf_table_gen: cannot replace %s\n", argv[1]);
    return 2;
  }
  return 0;
}
