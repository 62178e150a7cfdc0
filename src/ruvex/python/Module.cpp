// Entry of the `talvo` extension module: checks the interpreter, defines the
// three node functions, runs every registered binding function in key order
// and reports "finished bindings". Any failure makes the import fail.

#include <pybind11/pybind11.h>

#include <string>

#include "ruvex/python/Binder.h"
#include "ruvex/python/DefaultLogging.h"
#include "ruvex/python/InterpreterLock.h"
#include "ruvex/python/PythonNode.h"
#include "ruvex/python/VersionCheck.h"
#include "vessa/ProcessEnd.h"
#include "vessa/StandardError.h"

namespace py = pybind11;

namespace ruvex::python {

namespace {

constexpr const char* setupLocalNodeDoc =
    " Creates the ruvex node associated to the python interpreter.\n"
    "\n"
    "            Parameters:\n"
    "                    sender_endpoint (string): TCP endpoint where requests are SENT. Example "
    "\"tcp://0.0.0.0:12345\"\n"
    "                    requests_endpoint (string): TCP endpoint where requests are RECEIVED. Example "
    "\"tcp://0.0.0.0:12345\"\n"
    "                    nodeID (int): ID associated to the interpreter node.\n"
    "\n"
    "            Returns:\n"
    "                    Nothing.\n"
    "            ";

constexpr const char* openRemoteNodeDoc =
    " Retrieves the content of a remote store by its ID.\n"
    "            Creates a submodule 'name' with instances that will allow the interaction with objects in "
    "the "
    "remote store.\n"
    "            \n"
    "            Parameters:\n"
    "                    nodeID (int): ID associated to the remote node.\n"
    "                    name (string): Name that should be given to the submodule holding remote content "
    "proxies.\n"
    "\n"
    "            Returns:\n"
    "                    Nothing.        \n"
    "            Throws:\n"
    "                    If the nodeID is not reacheable (tip: check the ZMQ endpoints and their order).\n"
    "                    If the chosen name is already in use.\n"
    "            ";

constexpr const char* closeRemoteNodeDoc =
    " Removes the content of an already bound remote store by its name.\n"
    "            \n"
    "            Parameters:\n"
    "                    name (string): Name with which the remote store was registered.\n"
    "\n"
    "            Returns:\n"
    "                    Nothing.        \n"
    "            Throws:\n"
    "                    If the chosen name doesen't exist.\n"
    "                    If the chosen name refers to a module that doesen't hold a remote store content.\n"
    "            ";

// The nodes end once the interpreter finalizes rather than in an exit hook:
// every exit hook, whenever it was registered, and the daemon threads that
// run meanwhile still reach them, and the calls that their end wakes on those
// threads no longer return to Python. Every node, whoever holds it (an
// interpreter that keeps a daemon thread's objects never destroys them),
// tells the nodes that opened its store; the boards then send what their
// returned calls queued, and the interpreter's node goes. Each of those waits
// may wait for a thread that writes a log line, and standard error's reader
// may be a daemon thread that the interpreter has stopped, or a collector
// that reads once the program has ended: from here on, no line of talvo's
// waits for room.
void endNodes() noexcept {
  vessa::stopWaitingForStandardError();
  ruvex::endEveryNode();
  vessa::finishProcess();
  try {
    PythonNodeSingleton::reset();
  } catch (...) {
    // Nothing is left to report with; the process ends all the same.
  }
}

}  // namespace

void bindModuleBase(py::module_& root) {
  root.def(
      "setup_local_node",
      [root](const std::string& senderEndpoint, const std::string& requestsEndpoint, std::uint64_t nodeId) {
        PythonNodeSingleton::setup(senderEndpoint, requestsEndpoint, nodeId, root);
      },
      py::arg("sender_endpoint"), py::arg("requests_endpoint"), py::arg("nodeID"), py::pos_only(),
      setupLocalNodeDoc);
  root.def(
      "open_remote_node",
      [](std::uint64_t nodeId, const std::string& name) {
        PythonNodeSingleton::getInstance()->openRemoteNode(nodeId, name);
      },
      py::arg("nodeID"), py::arg("name"), py::pos_only(), openRemoteNodeDoc);
  root.def(
      "close_remote_node",
      [](const std::string& name) { PythonNodeSingleton::getInstance()->closeRemoteNode(name); },
      py::arg("name"), py::pos_only(), closeRemoteNodeDoc);
  atInterpreterEnd(&endNodes);
}

}  // namespace ruvex::python

namespace {

// The process's main interpreter is talvo's only one: its nodes, boards and
// stores belong to the process, and the binding layer keeps its state for
// one interpreter. Another interpreter's import is refused before the entry
// does anything else, whether it comes before the main interpreter's or
// after: in a subinterpreter that shares the main one's lock, the binding
// layer's first call would wait for the lock of the main interpreter's
// thread state, which the subinterpreter holds itself; and where the entry
// runs in the main interpreter on a subinterpreter's behalf (3.13), the
// module made there would stand for no interpreter's import, and the flag
// set for it would refuse the main interpreter's.
ruvex::python::MainInterpreterOnly mainInterpreterOnly{
    "talvo",
    "talvo can be imported in the main interpreter of a process only: its nodes, boards and stores belong to "
    "the process, and a subinterpreter cannot share them."};

// A program that takes talvo's entries out of sys.modules (a module reloader,
// a test fixture) and imports it again gets the module of its first import
// again, not a copy of its names: the node functions, the stores they open
// and the names they check all belong to that one object. A size of 0 in the
// definition makes the interpreter call the entry again for such an import,
// and for every subinterpreter's (a size of -1 would copy the names into a
// new module object); the entry then answers the module that the
// interpreter keeps for the definition.
PyModuleDef definition{
    PyModuleDef_HEAD_INIT, "talvo", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
bool imported = false;

PyObject* importAgain() {
  PyObject* module = PyState_FindModule(&definition);  // borrowed
  if (module == nullptr) {
    PyErr_SetString(
        PyExc_ImportError,
        "talvo was imported in this process already, and the interpreter no longer holds its module.");
    return nullptr;
  }
  Py_INCREF(module);
  return module;
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_talvo() {
  if (!ruvex::python::checkInterpreterVersion(ruvex::python::majorMinor(PY_VERSION), Py_GetVersion())) {
    return nullptr;
  }
  if (ruvex::python::MainInterpreterOnly::refuses()) return mainInterpreterOnly.refusal();
  if (imported) return importAgain();
  try {
    auto module = py::reinterpret_steal<py::module_>(PyModule_Create(&definition));
    if (!module) throw py::error_already_set();
    ruvex::python::logFailuresToStandardError();
    ruvex::python::bindModuleBase(module);
    ruvex::python::Binder::getInstance().bindModule(module);
    py::print("finished bindings");
    imported = true;
    return module.release().ptr();
  } catch (py::error_already_set& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
  }
  return nullptr;
}
