// iowrap: the generic binding between native C++ and the Io VM.
//
//  - object accessors, type predicates, IOSYMBOL, IOASSERT
//  - value conversion: IoObjectTo<T>, IoObjectFrom<T>
//  - argument parsing and the function adapter: ParseArguments, Tupleconv,
//    IoFunctionWrap<F>
//  - the native root registry (pinned native storage, counted per address)
//  - IoDStruct<T>: a native record (copied) or class (by reference) as a VM
//    prototype, from one declaration beside the type:
//
//      template <> struct iowrap::Binding<Hoge>
//          : Record<"Hoge", Field<"i", &Hoge::i>, Field<"s", &Hoge::s>> {};
//      template <> struct iowrap::Binding<Fuga>
//          : Class<"Fuga", Method<"show", &Fuga::show>> {};
#ifndef IOWRAP_HPP
#define IOWRAP_HPP

#include "iowrap/core.hpp"
#include "iowrap/cast.hpp"
#include "iowrap/stl.hpp"
#include "iowrap/functional.hpp"
#include "iowrap/bound.hpp"
#include "iowrap/embed.hpp"

#endif
