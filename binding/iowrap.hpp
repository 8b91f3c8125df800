// iowrap: the generic binding between native C++ and the Io VM. The one
// include a user needs, over headers by concern:
//
//  - iowrap/core.hpp: object accessors, type predicates, IOSYMBOL, IOASSERT,
//    ScriptError and the raise helpers, the native root registry
//  - iowrap/cast.hpp: IoObjectTo<T>, IoObjectFrom<T> and the rule of each
//    type (host, strict and native rule families)
//  - iowrap/stl.hpp: vector, deque, list, set, unordered_set, array, span,
//    map and unordered_map (text, integer or enum keys), optional, pair,
//    tuple, variant
//  - iowrap/enums.hpp: enums by name (Enum<"Color", Value<"Red", ...>...>)
//  - iowrap/functional.hpp: ParseArguments, Tupleconv, IoFunctionWrap<F>,
//    def and overload for any callable with defaults(...) and doc(...),
//    signature and doc slots on method objects, Io blocks and methods as
//    std::function keeping their receiver, exception kinds
//  - iowrap/bound.hpp: IoDStruct<T>, a native record (copied) or class (by
//    reference) as a VM prototype, from one declaration beside the type:
//
//      template <> struct iowrap::Binding<Hoge>
//          : Record<"Hoge", Field<"i", &Hoge::i>, Field<"s", &Hoge::s>> {};
//      template <> struct iowrap::Binding<Fuga>
//          : Class<"Fuga", Ctor<int>, Method<"show", &Fuga::show>> {};
//
//    with constructors (none needed), bases, methods taking defaultArgs<...>
//    and docText<...>, properties (ReadOnly, getter and setter, static),
//    return policies, shared_ptr and unique_ptr, fresh or shared instances
//    for clones, and trampolines (Overridable<T>, IOWRAP_OVERRIDE) through
//    which Io methods override C++ virtual functions
//  - iowrap/object.hpp: iowrap::Object, a handle that keeps a script object
//  - iowrap/embed.hpp: iowrap::Vm, one VM state run from C++: eval, call on
//    any object, bind, def, registerException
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
