// Method references (a routine bound to the object it is called on) and the owning list that holds them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

//! What identifies a method reference: its routine (a member function or a tag) and the object it is called
//! on.
struct TMethodKey {
    std::string Code;           //!< the routine: the member function's type and value, or "tag:" and a tag
    const void* Data = nullptr; //!< the object the routine is called on
    bool operator==(const TMethodKey&) const = default;
};

template <class Signature> class TMethod;

//! A routine bound to the object it is called on; two references are equal when both routine and object are.
template <class R, class... Args> class TMethod<R(Args...)> {
public:
    //! An empty reference.
    TMethod() = default;
    //! Routine called on Object.
    template <class Obj, class C>
    TMethod(R (C::*Routine)(Args...), Obj* Object)
        : FKey{CodeOf(Routine), IdentityOf(Object)},
          FCall([Object, Routine](Args... A) -> R { return (Object->*Routine)(std::forward<Args>(A)...); }) {
        static_assert(std::is_base_of_v<C, Obj>, "the object must have the routine");
    }
    //! Const Routine called on Object.
    template <class Obj, class C>
    TMethod(R (C::*Routine)(Args...) const, const Obj* Object)
        : FKey{CodeOf(Routine), IdentityOf(Object)},
          FCall([Object, Routine](Args... A) -> R { return (Object->*Routine)(std::forward<Args>(A)...); }) {
        static_assert(std::is_base_of_v<C, Obj>, "the object must have the routine");
    }
    //! A callable identified by Tag and Object, for handlers that are not member functions.
    TMethod(const std::string& Tag, const void* Object, std::function<R(Args...)> Routine)
        : FKey{"tag:" + Tag, Object}, FCall(std::move(Routine)) {}

    //! Calls the routine.
    R operator()(Args... A) const { return FCall(std::forward<Args>(A)...); }
    //! True when a routine is set.
    explicit operator bool() const { return static_cast<bool>(FCall); }
    //! Same routine and same object.
    bool operator==(const TMethod& Other) const { return FKey == Other.FKey; }
    //! The routine and object that identify this reference.
    const TMethodKey& Key() const { return FKey; }

private:
    template <class P> static std::string CodeOf(P Routine) {
        std::string Code = typeid(P).name();
        Code += '#';
        Code.append(reinterpret_cast<const char*>(&Routine), sizeof(P));
        return Code;
    }
    template <class Obj> static const void* IdentityOf(const Obj* Object) {
        if constexpr (std::is_polymorphic_v<Obj>)
            return dynamic_cast<const void*>(Object);
        else
            return Object;
    }

    TMethodKey FKey;
    std::function<R(Args...)> FCall;
};

//! One entry of a method list: the identity of a method reference and whether it has left its list.
class TMethodClass {
public:
    explicit TMethodClass(TMethodKey Key) : FKey(std::move(Key)) {}
    virtual ~TMethodClass() = default;
    TMethodClass(const TMethodClass&) = delete;
    TMethodClass& operator=(const TMethodClass&) = delete;

    //! The routine and object of the entry.
    const TMethodKey& Key() const { return FKey; }
    //! True once the entry was removed from its list (a running notification then skips it).
    bool Removed() const { return FRemoved; }

private:
    friend class TMethodList;
    TMethodKey FKey;
    bool FRemoved = false;
};

//! An entry holding a callable method reference of one signature.
template <class Signature> class TMethodClassOf : public TMethodClass {
public:
    explicit TMethodClassOf(TMethod<Signature> Method)
        : TMethodClass(Method.Key()), Method(std::move(Method)) {}
    //! The method reference.
    const TMethod<Signature> Method;
};

//! An ordered list of method entries; entries are shared so that a running notification can keep its
//! snapshot.
class TMethodList {
public:
    TMethodList() = default;
    ~TMethodList();
    TMethodList(const TMethodList&) = delete;
    TMethodList& operator=(const TMethodList&) = delete;

    //! Appends an entry; returns its index.
    int Add(std::shared_ptr<TMethodClass> Item);
    //! Removes the first entry with Key; false when there is none.
    bool Remove(const TMethodKey& Key);
    //! The entry at Index; raises EListError outside 0..Count-1.
    TMethodClass& GetItem(int Index) const;
    //! The number of entries.
    int Count() const { return static_cast<int>(FItems.size()); }
    //! Removes every entry.
    void Clear();
    //! The entries as they are now, kept alive while the copy lives.
    std::vector<std::shared_ptr<TMethodClass>> Snapshot() const { return FItems; }

private:
    std::vector<std::shared_ptr<TMethodClass>> FItems;
};
