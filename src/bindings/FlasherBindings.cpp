// Python functions of the firmware flasher: each takes one text and returns
// the flasher's result code.

#include <string>

#include "flasher/Flasher.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

namespace flasher {

int flash_firmware(std::string command) { return flashFirmware(command); }
int flash_empty_devkit(std::string path) { return flashEmptyDevKit(path); }

}  // namespace flasher

RUVEX_BIND_FREE_FUNCTION(flasher::flash_firmware, ruvex::parameters("path"));
RUVEX_BIND_FREE_FUNCTION(flasher::flash_empty_devkit, ruvex::parameters("path"));
