// The registry: lazy descriptions found by name and by C++ type, inherited fields and operations,
// and which callbacks a class overrides (the World skips the rest).
#include <gtest/gtest.h>

#include "kinds.h"

namespace munch::test {
namespace {

// Registers a small class hierarchy and checks what the registry reports about it: lookup by name
// and by C++ type giving the same TypeInfo, fields and operations reached through the base, and
// flags for the overridden callbacks. Each class describes itself in Reflect, and MUNCH_REGISTER
// makes it known under its name.
class Base : public Behaviour {
  public:
    int hp = 1;
    void Hit() { --hp; }
    void Update() override {}
    static void Reflect(Reflector<Base>& r) { r.field("hp", &Base::hp).op("Hit", &Base::Hit); }
};
class Derived : public Base {
  public:
    float speed = 1;
    void LateUpdate() override {}
    // The base call links the two descriptions; hp and Hit are not repeated here, yet the lookups
    // below expect to reach them through Derived.
    static void Reflect(Reflector<Derived>& r) { r.base<Base>().field("speed", &Derived::speed); }
};
class Quiet : public Behaviour {
  public:
    static void Reflect(Reflector<Quiet>&) {}
};
MUNCH_REGISTER(Base);
MUNCH_REGISTER(Derived);
MUNCH_REGISTER(Quiet);

TEST(RegistryTest, LookupsAndInheritance) {
    const TypeInfo* d = FindType("Derived");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, TypeOf<Derived>());
    EXPECT_EQ(d->base, TypeOf<Base>());
    EXPECT_TRUE(d->IsA(*TypeOf<Base>()));
    EXPECT_FALSE(TypeOf<Base>()->IsA(*d));
    std::vector<const FieldInfo*> fields;
    d->AllFields(fields);
    // Inherited fields come first, so hp stands before speed.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->name, "hp");
    EXPECT_EQ(fields[1]->name, "speed");
    ASSERT_NE(d->FindOp("Hit"), nullptr);
    EXPECT_EQ(FindType("Nope"), nullptr);
    // Kitchen and Slot are registered in scene_file_test.cpp, so this part passes only when both
    // files are linked into one program.
    const TypeInfo* k = FindType("Kitchen");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->FindField("mood")->kind, FieldKind::Enum);
    EXPECT_EQ(k->FindField("slots")->kind, FieldKind::List);
    // A list describes its items through element, here a record and in the next check a component
    // reference.
    EXPECT_EQ(k->FindField("slots")->element->kind, FieldKind::Record);
    EXPECT_EQ(k->FindField("probes")->element->kind, FieldKind::ComponentRef);
    EXPECT_EQ(k->FindField("mat")->kind, FieldKind::AssetRef);
    EXPECT_EQ(k->FindField("onTap")->kind, FieldKind::Event);
    EXPECT_EQ(k->FindOp("Add")->arg, ArgKind::Int);
    EXPECT_EQ(k->FindOp("Say")->arg, ArgKind::String);
    EXPECT_EQ(k->FindOp("Toggle")->arg, ArgKind::Bool);
    EXPECT_TRUE(FindType("Slot")->isRecord);
}

TEST(RegistryTest, OverriddenCallbacksAreDetected) {
    const TypeInfo* b = TypeOf<Base>();
    const TypeInfo* d = TypeOf<Derived>();
    const TypeInfo* q = TypeOf<Quiet>();
    EXPECT_TRUE(b->hasUpdate);
    EXPECT_FALSE(b->hasLateUpdate);
    EXPECT_FALSE(b->hasStart);
    EXPECT_TRUE(d->hasUpdate);  // inherited from Base
    EXPECT_TRUE(d->hasLateUpdate);
    // Quiet overrides nothing, so a flag set here would mean that the empty defaults of Behaviour
    // are being counted as overrides.
    EXPECT_FALSE(q->hasUpdate || q->hasLateUpdate || q->hasStart || q->hasTrigger);
    EXPECT_TRUE(TypeOf<Probe>()->hasStart);
}

}  // namespace
}  // namespace munch::test
