// Remote proxy classes generated from reflection declarations, exercised in an
// embedded interpreter against a hub in this process over tcp.

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include "PythonSnippets.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/PythonNode.h"
#include "ruvex/python/Remote.h"
#include "support/Endpoints.h"
#include "support/ServedTypes.h"

namespace py = pybind11;

namespace {

class RemoteClassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    py::module_ root = py::module_::import("types").attr("ModuleType")("remoteroot");
    py::module_::import("sys").attr("modules")["remoteroot"] = root;
    ruvex::python::Local::addType<ruvex::StoreRef>(root);
    ruvex::python::Remote::addType<testtypes::Counter>();
    ruvex::python::Remote::addType<testtypes::Settings>();
  }

  void SetUp() override {
    auto counter = std::make_unique<testtypes::Counter>();
    counter->store = &hub.store;
    hub.store.insert("counter", std::move(counter));
    hub.store.emplace<testtypes::Settings>("settings");
    py::module_ root = py::module_::import("remoteroot");
    ruvex::python::PythonNodeSingleton::setup(pull, publish, 2, root);
    ruvex::python::PythonNodeSingleton::getInstance()->openRemoteNode(1, storeName());
  }

  void TearDown() override {
    py::module_ root = py::module_::import("remoteroot");
    if (py::hasattr(root, storeName().c_str())) py::delattr(root, storeName().c_str());
    ruvex::python::PythonNodeSingleton::reset();
  }

  static std::string storeName() {
    return std::string("hub_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::string run(const std::string& code) {
    return testsupport::runPython("import remoteroot\nhub = getattr(remoteroot, '" + storeName() + "')\n",
                                  code);
  }

  std::string publish = testsupport::freeEndpoint();
  std::string pull = testsupport::freeEndpoint();
  ruvex::HubNode hub{publish, pull, 1};
};

TEST_F(RemoteClassTest, MethodsOfProxiesAndOfTheObjectsTheyHoldRunRemotely) {
  run("c = hub.counter\n"
      "assert type(c).__name__ == '__Remote__testtypes::Counter__'\n"
      "assert c.add(2, 3) == 5 and c.is_empty() is False\n"
      "c.reset()\n"
      "assert c.total() == 0\n"
      "child = c.get_child()\n"
      "assert type(child).__name__ == '__Remote__testtypes::Child__'\n"
      "assert child.bump(4) == 4 and c.get_child().bump(1) == 5\n"
      "assert c.child_at(2).get_grandchild().hello('x') == 'hello x'\n"
      "assert c.child_at(2).bump(0) == 0, 'children are told apart by the argument'\n"
      "ref = child.get_store_reference()\n"
      "assert (ref.store_id, ref.obj_id) == (1, 0)\n");
}

TEST_F(RemoteClassTest, HeldValuesAreReachedThroughHandlesAndRecordProxies) {
  run("c = hub.counter\n"
      "history = c.get_history()\n"
      "assert type(history).__name__ == '__Remote__Property__std_vector_double__'\n"
      "history.set([1.5, 2.5])\n"
      "assert history.get() == [1.5, 2.5]\n"
      "settings = c.get_settings()\n"
      "settings.label = 'held'\n"
      "assert settings.label == 'held' and settings.gain == 1\n"
      "hub.settings.gain = 12\n"
      "assert hub.settings.gain == 12 and hub.settings.label == 'default'\n");
}

TEST_F(RemoteClassTest, FailuresReachPythonWithTheirTexts) {
  run("c = hub.counter\n"
      "try:\n"
      "    c.fail('it broke')\n"
      "    assert False\n"
      "except RuntimeError as e:\n"
      "    assert str(e) == 'it broke'\n"
      "for bad in (lambda: c.add('a', 1), lambda: c.add(-1, 1), lambda: c.child_at(256)):\n"
      "    try:\n"
      "        bad()\n"
      "        assert False\n"
      "    except TypeError:\n"
      "        pass\n"
      "try:\n"
      "    hub.settings.gain = 'x'\n"
      "    assert False\n"
      "except TypeError as e:\n"
      "    assert str(e) == \"<class 'str'> could not be casted to expected type (int), integer bounds \"\\\n"
      "                     \"[-2147483648,2147483647]\", str(e)\n"
      "try:\n"
      "    type(c)()\n"
      "    assert False\n"
      "except TypeError:\n"
      "    pass\n"
      "assert c.add(1, 1) == 2\n");
}

TEST_F(RemoteClassTest, AnElementWithoutRuleFailsTheOpenButOnlyItselfInAnUpdate) {
  auto node = ruvex::python::PythonNodeSingleton::getInstance();
  node->closeRemoteNode(storeName());
  const auto stray = hub.store.emplace<testtypes::Grandchild>("stray");
  try {
    node->openRemoteNode(1, storeName());
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "No remote binding rule has been provided for element type: testtypes::Grandchild");
  }
  EXPECT_FALSE(py::hasattr(py::module_::import("remoteroot"), storeName().c_str()));
  hub.store.erase(stray);
  node->openRemoteNode(1, storeName());
  hub.store.emplace<testtypes::Grandchild>("strayAgain");
  hub.store.emplace<testtypes::Settings>("after");
  run("import time\n"
      "deadline = time.monotonic() + 5\n"
      "while not hasattr(hub, 'after') and time.monotonic() < deadline:\n"
      "    time.sleep(0.01)\n"
      "assert hub.after.gain == 1\n"
      "assert not hasattr(hub, 'strayAgain')\n"
      "assert hub.is_open()\n");
}

}  // namespace
