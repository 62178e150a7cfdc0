// Python classes of the dataflow graph: the event filter graph, the nodes
// over the viewer's event record, and the proxies of the viewer's plot
// composer and plots (the viewer builds those; this module only drives them).

#include <cstdint>
#include <memory>

#include "graph/EventFilterGraph.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/PlotComposerNode.h"
#include "graph/nodes/SplittingNode.h"
#include "graph/nodes/ZMQReceivingNode.h"
#include "graph/nodes/ZMQStreamingNode.h"
#include "ostrel/Event.h"
#include "ostrel/imgui/ActivityPlot.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/InterpreterWaits.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"

namespace {

namespace py = pybind11;

// Buffer sinks and graph runners wait without the interpreter lock.
[[maybe_unused]] const bool interpreterWaitsInstalled = (ruvex::python::installInterpreterWaits(), true);

// get_node hands out a node that the graph owns, under its most derived
// bound class. A node removed from the graph would then be freed under the
// Python object that still names it; instead the object shares the node's
// ownership (node classes take attributes), so it lives while Python uses it.
void bindEventFilterGraph(py::module_& root) {
  using Graph = graph::EventFilterGraph;
  ruvex::python::Local::addType<Graph>(root);
  // Replaces the generated method, which is defined once the classes are bound.
  ruvex::python::Binder::deferUntilClassesBound([] {
    py::object cls = py::type::of<Graph>();
    cls.attr("get_node") = py::cpp_function(
        [](Graph& self, std::uint64_t id) {
          self.refuseIfInherited(ruvex::registeredName<Graph>());
          auto node = self.getSharedNodeOrRaise(id);
          py::object object = py::cast(node.get(), py::return_value_policy::reference);
          object.attr("__graph_node_owner__") = py::capsule(
              new std::shared_ptr<vessa::NodeInterface>(std::move(node)),
              [](void* owner) { delete static_cast<std::shared_ptr<vessa::NodeInterface>*>(owner); });
          return object;
        },
        py::name("get_node"), py::is_method(cls), py::arg("id"), py::pos_only());
  });
}

}  // namespace

RUVEX_PYTHON_REGISTRATION("ruvex_bind_local_type_graph::EventFilterGraph", bindEventFilterGraph);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<ostrel::Event>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::SplittingNode<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::SplittingNode<ostrel::Event>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::ZMQStreamingNode<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::ZMQStreamingNode<ostrel::Event>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::ZMQReceivingNode<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::ZMQReceivingNode<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(ostrel::imgui::ActivityPlot);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::PlotComposerNode);

GRAPH_REGISTER_FILTER_NODE("OstrelEventStreamer",
                           graph::defaultConstructibleFilter<graph::nodes::ZMQStreamingNode<ostrel::Event>>);
