#pragma once

// The pixel filter of a helvo2 DVS interface is an ordered set, which Python
// gets as a class of its own ("Helvo2DvsFilter", with the habits of a Python
// set) instead of a converted set: a DVS interface's `filter` then reads as a
// view of the record's set, and changes through it reach the record. Every
// unit that converts the set includes this header first.

#include <pybind11/pybind11.h>

#include "helvo2/Helvo2DvsInterface.h"
#include "ruvex/python/ValueKind.h"

PYBIND11_MAKE_OPAQUE(helvo2::Helvo2DvsFilter)

template <>
inline constexpr bool ruvex::python::boundAsClass<helvo2::Helvo2DvsFilter> = true;
