// iowrap: the generic binding between native C++ and the Io VM. The one
// include a user needs, over headers by concern:
//
//  - iowrap/core.hpp: object accessors, type predicates, IOSYMBOL, IOASSERT,
//    ScriptError and the raise helpers, the native root registry
//  - iowrap/cast.hpp: IoObjectTo<T>, IoObjectFrom<T> and the rule of each type
//  - iowrap/stl.hpp: vector, map, unordered_map, optional, pair, tuple
//  - iowrap/functional.hpp: ParseArguments, Tupleconv, IoFunctionWrap<F>,
//    def and overload for any callable, Io blocks as std::function
//  - iowrap/bound.hpp: IoDStruct<T>, a native record (copied) or class (by
//    reference) as a VM prototype, from one declaration beside the type:
//
//      template <> struct iowrap::Binding<Hoge>
//          : Record<"Hoge", Field<"i", &Hoge::i>, Field<"s", &Hoge::s>> {};
//      template <> struct iowrap::Binding<Fuga>
//          : Class<"Fuga", Method<"show", &Fuga::show>> {};
//
//  - iowrap/object.hpp: iowrap::Object, a handle that keeps a script object
//  - iowrap/embed.hpp: iowrap::Vm, one VM state run from C++
//  - iowrap/addon.hpp: native addons for Io's loader (IOWRAP_ADDON, Native,
//    addProto, Bytes, Symbol, Ordered, send)
#ifndef IOWRAP_HPP
#define IOWRAP_HPP

#include "iowrap/core.hpp"
#include "iowrap/cast.hpp"
#include "iowrap/stl.hpp"
#include "iowrap/functional.hpp"
#include "iowrap/bound.hpp"
#include "iowrap/object.hpp"
#include "iowrap/embed.hpp"
#include "iowrap/addon.hpp"

#endif
