// Every one-time static of the project's libraries (a table, a registry, a
// pool) is built as the program loads, before any thread of it runs. A child
// forked while a thread of its parent was inside such a static's first build
// would wait for that thread for good, since the runtime's guard of the
// static stays taken in the child, or find the table half built.
//
// The program links every object of the project's libraries, as the extension
// module does, and none of the families' registrations (which fill the device
// registries as they load, and so would hide a registry that its own library
// left to its first use). When its tests start, nothing of the project has
// run but what ran at load. A static's guard variable has its first byte set
// once the static is built, so every guard of the program's symbol table must
// be set then, but those of other libraries' code and those that
// TablesAfterLoad.txt lists with the reason they may wait. A static added
// later is held to the same rule, whether or not any test uses it.

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tablesAtLoadProbe {

// Two one-time statics of the test's own, which show that the scan finds the
// guards and reads them: one built at load, one never built.
const std::vector<int>& builtAtLoad() {
  static const std::vector<int> values{1, 2, 3};
  return values;
}

const std::vector<int>& neverBuilt() {
  static const std::vector<int> values{4, 5, 6};
  return values;
}

[[maybe_unused]] const std::vector<int>& builtAtLoadAtLoad = builtAtLoad();

// One inside a lambda at namespace scope, as a library's work at its load is
// written, never built: its guard is named after the lambda's closure type.
// The program keeps the lambda, which it never calls, for its pointer.
std::size_t (*neverCalled)() = [] {
  static const std::vector<int> insideALambda{7, 8, 9};
  return insideALambda.size();
};

// A variable at namespace scope that every unit may define has a guard of its
// own, named after the variable, as the libraries' inline tables and their
// templates' static members do: built at load.
inline const std::vector<int> inlineAtLoad{10, 11, 12};

}  // namespace tablesAtLoadProbe

namespace {

struct Guard {
  std::string name;  // the static's, demangled
  bool built;
};

// The program's file, mapped for reading.
class MappedProgram {
 public:
  MappedProgram() {
    const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (file < 0) throw std::runtime_error("cannot open /proc/self/exe");
    struct stat status {};
    if (fstat(file, &status) != 0) {
      close(file);
      throw std::runtime_error("cannot read the size of /proc/self/exe");
    }
    size_ = static_cast<std::size_t>(status.st_size);
    data_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file, 0);
    close(file);
    if (data_ == MAP_FAILED) throw std::runtime_error("cannot map /proc/self/exe");
  }
  MappedProgram(const MappedProgram&) = delete;
  MappedProgram& operator=(const MappedProgram&) = delete;
  ~MappedProgram() { munmap(data_, size_); }

  template <class T>
  const T* at(std::size_t offset, std::size_t count = 1) const {
    if (offset > size_ || count > (size_ - offset) / sizeof(T))
      throw std::runtime_error("the program's ELF is cut short");
    return reinterpret_cast<const T*>(static_cast<const char*>(data_) + offset);
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Where the program was loaded: its symbols' values are relative to it.
std::uintptr_t programBase() {
  std::uintptr_t base = 0;
  // The first object that the loader reports is the program itself.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &base);
  return base;
}

std::string demangled(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || text == nullptr) return name;
  std::string result(text);
  std::free(text);
  constexpr std::string_view prefix = "guard variable for ";
  if (result.starts_with(prefix)) result.erase(0, prefix.size());
  return result;
}

// Every guard variable of a one-time static in the program's symbol table,
// and whether its static has been built.
std::vector<Guard> guardsOfThisProgram() {
  const MappedProgram program;
  const auto& header = *program.at<Elf64_Ehdr>(0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error("/proc/self/exe is no 64-bit ELF file");
  }
  const auto* sections = program.at<Elf64_Shdr>(header.e_shoff, header.e_shnum);
  const std::uintptr_t base = programBase();
  std::vector<Guard> guards;
  bool symbolTable = false;
  for (std::size_t s = 0; s < header.e_shnum; ++s) {
    if (sections[s].sh_type != SHT_SYMTAB || sections[s].sh_link >= header.e_shnum) continue;
    symbolTable = true;
    const auto& names = sections[sections[s].sh_link];
    const auto* text = program.at<char>(names.sh_offset, names.sh_size);
    const std::size_t count = sections[s].sh_size / sizeof(Elf64_Sym);
    const auto* symbols = program.at<Elf64_Sym>(sections[s].sh_offset, count);
    for (std::size_t i = 0; i < count; ++i) {
      const Elf64_Sym& symbol = symbols[i];
      // Thread-local statics have a guard per thread, none of the process.
      if (ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_shndx == SHN_UNDEF ||
          symbol.st_name >= names.sh_size) {
        continue;
      }
      const char* name = text + symbol.st_name;
      if (std::strncmp(name, "_ZGV", 4) != 0) continue;
      const auto* guard = reinterpret_cast<const volatile unsigned char*>(base + symbol.st_value);
      guards.push_back({demangled(name), *guard != 0});
    }
  }
  if (!symbolTable) throw std::runtime_error("the program has no symbol table (it was stripped)");
  return guards;
}

struct Allowance {
  std::string name;  // a static, or a namespace that ends in "::"
  std::string reason;
};

std::vector<Allowance> staticsThatMayWait() {
  std::ifstream file(TALVO_TABLES_AFTER_LOAD);
  if (!file) throw std::runtime_error(std::string("cannot read ") + TALVO_TABLES_AFTER_LOAD);
  std::vector<Allowance> allowed;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line.front() == '#') continue;
    const auto bar = line.find(" | ");
    if (bar == std::string::npos || bar == 0 || bar + 3 == line.size()) {
      throw std::runtime_error(std::string(TALVO_TABLES_AFTER_LOAD) + ":" + std::to_string(number) +
                               ": an entry is a static, \" | \" and the reason it may wait");
    }
    allowed.push_back({line.substr(0, bar), line.substr(bar + 3)});
  }
  return allowed;
}

bool mayWait(const std::string& name, const std::vector<Allowance>& allowed) {
  for (const auto& entry : allowed) {
    if (entry.name.ends_with("::") ? name.starts_with(entry.name) : name == entry.name) return true;
  }
  return false;
}

const Guard* find(const std::vector<Guard>& guards, std::string_view name) {
  for (const auto& guard : guards) {
    if (guard.name == name) return &guard;
  }
  return nullptr;
}

TEST(TablesAtLoad, TheScanFindsAStaticBuiltAtLoadAndOneNeverBuilt) {
  const auto guards = guardsOfThisProgram();
  const Guard* built = find(guards, "tablesAtLoadProbe::builtAtLoad()::values");
  const Guard* never = find(guards, "tablesAtLoadProbe::neverBuilt()::values");
  ASSERT_NE(built, nullptr) << "the scan misses the guard of a static of this program";
  ASSERT_NE(never, nullptr) << "the scan misses the guard of a static of this program";
  EXPECT_TRUE(built->built);
  EXPECT_FALSE(never->built);
}

struct ProbeStatic {
  const char* name;
  // The static's name as the scan gives it; a lambda's closure type has no
  // name of its own, so a static inside one is told by what follows it.
  const char* prefix;
  const char* suffix;
  bool built;
};

const ProbeStatic probeStatics[] = {
    {"InsideALambdaAtNamespaceScope", "tablesAtLoadProbe::", "::operator()() const::insideALambda", false},
    {"AnInlineVariableAtNamespaceScope", "tablesAtLoadProbe::inlineAtLoad", "", true},
};

class TablesAtLoadProbe : public ::testing::TestWithParam<ProbeStatic> {};

TEST_P(TablesAtLoadProbe, TheScanFindsTheGuardAndReadsIt) {
  const ProbeStatic& probe = GetParam();
  const auto guards = guardsOfThisProgram();
  const Guard* found = nullptr;
  for (const auto& guard : guards) {
    const bool named = *probe.suffix == '\0'
                           ? guard.name == probe.prefix
                           : guard.name.starts_with(probe.prefix) && guard.name.ends_with(probe.suffix);
    if (named) found = &guard;
  }
  ASSERT_NE(found, nullptr) << "the scan misses the guard of " << probe.prefix << "..." << probe.suffix;
  EXPECT_EQ(found->built, probe.built) << found->name;
}

INSTANTIATE_TEST_SUITE_P(Statics, TablesAtLoadProbe, ::testing::ValuesIn(probeStatics),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TablesAtLoad, EveryOneTimeStaticOfTheLibrariesIsBuiltAsTheProgramLoads) {
  const auto guards = guardsOfThisProgram();
  const auto allowed = staticsThatMayWait();
  std::size_t ofTheProject = 0;
  std::string late;
  for (const auto& guard : guards) {
    if (guard.name.starts_with("tablesAtLoadProbe::") || mayWait(guard.name, allowed)) continue;
    ++ofTheProject;
    if (!guard.built) late += "\n  " + guard.name;
  }
  ASSERT_GT(ofTheProject, 0U) << "the program holds no static of the project's libraries: it must link their "
                                 "objects, not their archives, from which it would take none";
  EXPECT_EQ(late, "") << "not built at load (build each where its library loads, or list it with its reason "
                         "in TablesAfterLoad.txt):"
                      << late;
}

}  // namespace
