#pragma once

namespace ruvex {

// An element that can go away on its own while a store holds it, such as a
// board that was unplugged. The store lets a new element take the name of one
// that has gone (Store::claimName); an element that is still there keeps its
// name.
class Departable {
 public:
  // Whether it has gone for good; may ask the hardware, and is asked under the
  // store lock, so no served call runs on the element meanwhile.
  virtual bool hasGone() = 0;

 protected:
  ~Departable() = default;
};

}  // namespace ruvex
