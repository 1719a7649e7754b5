// A void() callable stored inside the object (no heap), for tween completions and other callbacks that
// are created while the game runs: a std::function may allocate for any capture larger than two
// pointers. Captures must fit kInlineFunctionBytes; a larger one fails to compile instead of allocating.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace munch {

inline constexpr size_t kInlineFunctionBytes = 64;

class InlineFunction {
  public:
    InlineFunction() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, InlineFunction>>>
    InlineFunction(F&& f) {  // NOLINT: implicit, so lambdas pass straight in
        using D = std::decay_t<F>;
        static_assert(sizeof(D) <= kInlineFunctionBytes, "callback capture too large for InlineFunction");
        static_assert(alignof(D) <= alignof(std::max_align_t));
        new (buf_) D(std::forward<F>(f));
        ops_ = &OpsFor<D>::table;
    }
    InlineFunction(InlineFunction&& o) noexcept { MoveFrom(o); }
    InlineFunction& operator=(InlineFunction&& o) noexcept {
        if (this != &o) {
            Reset();
            MoveFrom(o);
        }
        return *this;
    }
    InlineFunction(const InlineFunction&) = delete;
    InlineFunction& operator=(const InlineFunction&) = delete;
    ~InlineFunction() { Reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    void operator()() { ops_->invoke(buf_); }
    void Reset() {
        if (ops_) ops_->destroy(buf_);
        ops_ = nullptr;
    }

  private:
    struct Ops {
        void (*invoke)(void*);
        void (*destroy)(void*);
        void (*move)(void* dst, void* src);
    };
    template <class D>
    struct OpsFor {
        static constexpr Ops table{[](void* p) { (*static_cast<D*>(p))(); },
                                   [](void* p) { static_cast<D*>(p)->~D(); },
                                   [](void* dst, void* src) {
                                       new (dst) D(std::move(*static_cast<D*>(src)));
                                       static_cast<D*>(src)->~D();
                                   }};
    };
    void MoveFrom(InlineFunction& o) {
        if (o.ops_) {
            o.ops_->move(buf_, o.buf_);
            ops_ = o.ops_;
            o.ops_ = nullptr;
        }
    }
    alignas(std::max_align_t) unsigned char buf_[kInlineFunctionBytes];
    const Ops* ops_ = nullptr;
};

}  // namespace munch
