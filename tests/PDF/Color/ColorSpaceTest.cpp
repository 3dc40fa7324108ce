// Colour-space families, the factory and the shared handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/DeviceColorSpaceSet.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Function/Function.h"
#include "PDF/Resource.h"
#include "PDF/Resources.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FakeDocument.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ResourceHandle.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResource.h"
#include "SDF/SharedResourceCache.h"
#include "SDF/Stream.h"

namespace vqz::PDF {
namespace {

using Color::ColorSpaceImpl;

// Runs `f` and returns the exception it throws.
template <class F>
Common::Exception Thrown(F&& f) {
    // Only Common::Exception is caught; any other type leaves the helper and fails the test by
    // itself. The exception is returned by value, so callers can inspect it after the handler has
    // ended.
    try {
        f();
    } catch (const Common::Exception& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function, so a blank exception follows
    // and the caller's own checks run on empty text.
    ADD_FAILURE() << "no exception";
    return Common::Exception("", 0, "", "", "", 0);
}

// Type numbers are written out, which pins the numeric values as well as the name table. 11 is the
// answer for an unknown family. The last row tries near misses: a missing or added part and a
// change of case must not match, so neither a prefix comparison nor one that ignores case would
// pass.
TEST(ColorSpaceFamily, NamesAreMatchedExactly) {
    struct Case {
        const char* name;
        int type;
    } cases[] = {
        {"DeviceGray", 0}, {"G", 0},        {"DeviceRGB", 1},   {"RGB", 1},       {"DeviceCMYK", 2},
        {"CMYK", 2},       {"CalGray", 3},  {"CalRGB", 4},      {"Lab", 5},       {"ICCBased", 6},
        {"Indexed", 7},    {"I", 7},        {"Pattern", 8},     {"Separation", 9}, {"DeviceN", 10},
        {"Gray", 11},      {"PatternX", 11}, {"devicergb", 11}, {"CalCMYK", 11},  {"DefaultRGB", 11},
    };
    for (const auto& c : cases) {
        SDF::Name name(c.name);
        EXPECT_EQ(ColorSpaceImpl::GetTypeFromName(&name), c.type) << c.name;
    }
    // Null counts as an unknown family and does not throw, unlike the number object in the next
    // test.
    EXPECT_EQ(ColorSpaceImpl::GetTypeFromName(nullptr), 11);
}

TEST(ColorSpaceFamily, ArraysStreamsAndDictionaries) {
    // An array is classified by its leading name; the DeviceRGB after it is a parameter and must
    // not decide the type.
    SDF::Array indexed;
    indexed.PushBackName("Indexed");
    indexed.PushBackName("DeviceRGB");
    EXPECT_EQ(ColorSpaceImpl::GetTypeFromName(&indexed), 7);

    // An ICC profile stream given directly is recognised by its /N.
    SDF::Stream icc(new SDF::Dict());
    icc.PutNumber("N", 3);
    EXPECT_EQ(ColorSpaceImpl::GetTypeFromName(&icc), 6);

    // A dictionary stands for the first name among its values.
    SDF::Dict dict;
    dict.PutNumber("A", 1);
    // The number under A is passed over and the search goes on to B, giving 4 for CalRGB.
    dict.PutName("B", "CalRGB");
    EXPECT_EQ(ColorSpaceImpl::GetTypeFromName(&dict), 4);
    SDF::Dict no_name;
    no_name.PutNumber("A", 1);
    // A dictionary without any name value ends the search quietly with 11, whereas a bare number
    // below raises an exception.
    EXPECT_EQ(ColorSpaceImpl::GetTypeFromName(&no_name), 11);

    // A value that is no name is the object layer's type error.
    SDF::Number number(3);
    EXPECT_THROW(ColorSpaceImpl::GetTypeFromName(&number), Common::Exception);
}

TEST(ColorSpaceFactory, BuildsEveryFamilyAndRefusesUnknownOnes) {
    // A device family wrapped in a one-element array must build the same kind of space as the bare
    // name.
    SDF::Array rgb;
    rgb.PushBackName("DeviceRGB");
    EXPECT_EQ(ColorSpaceImpl::Create(&rgb)->GetType(), ColorSpace::e_device_rgb);

    SDF::Name foo("Foo");
    // GetTypeFromName only reports 11 for such a name; it is Create that turns the unknown family
    // into an exception.
    const auto unknown = Thrown([&] { ColorSpaceImpl::Create(&foo); });
    EXPECT_EQ(unknown.GetMessage(), "Unknown color space.");
    EXPECT_EQ(unknown.GetConditionalExpression(), "false");
    EXPECT_EQ(unknown.GetFunction(), "vqz::PDF::Color::ColorSpaceImpl::Create");

    // Each family builds its own class.
    SDF::SDFDoc doc;
    // The component count depends on the family: Indexed has 1 whatever its base, and DeviceN has
    // one per colorant name, so [/A /B] gives 2.
    struct Case {
        const char* text;
        ColorSpace::Type type;
        int components;
    } cases[] = {
        {"[/CalGray << /WhitePoint [1 1 1] >>]", ColorSpace::e_cal_gray, 1},
        {"[/CalRGB << /WhitePoint [1 1 1] >>]", ColorSpace::e_cal_rgb, 3},
        {"[/Lab << /WhitePoint [1 1 1] >>]", ColorSpace::e_lab, 3},
        {"[/Indexed /DeviceGray 1 <00FF>]", ColorSpace::e_indexed, 1},
        {"[/Separation /Gold /DeviceGray /Identity]", ColorSpace::e_separation, 1},
        {"[/DeviceN [/A /B] /DeviceGray /Identity]", ColorSpace::e_device_n, 2},
    };
    for (const Case& c : cases) {
        const auto cs = ColorSpaceImpl::Create(testing::AddObj(doc, c.text));
        EXPECT_EQ(cs->GetType(), c.type) << c.text;
        EXPECT_EQ(cs->GetComponentNum(), c.components) << c.text;
    }
    // The stream carries no profile data at all, so creation and GetType have to manage with the
    // /N entry alone.
    SDF::Obj* icc = testing::MakeStream(doc, "<< /N 3 >>", "");
    EXPECT_EQ(ColorSpaceImpl::Create(icc)->GetType(), ColorSpace::e_icc);
}

TEST(ColorSpaceFactory, DeviceSpacesDescribeThemselves) {
    struct Case {
        ColorSpace cs;
        int type, components;
        // Holds one value per component, so its length also limits how many entries of the colour
        // are compared. Only CMYK starts with a nonzero entry: full black ink, which is the same
        // colour as the zeros of grey and RGB.
        std::vector<double> initial;
    } cases[] = {
        {ColorSpace::CreateDeviceGray(), 0, 1, {0}},
        {ColorSpace::CreateDeviceRGB(), 1, 3, {0, 0, 0}},
        {ColorSpace::CreateDeviceCMYK(), 2, 4, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cs.GetType(), c.type);
        EXPECT_EQ(c.cs.GetComponentNum(), c.components);
        // Filled with 9, a value no initial colour has, so a component that InitColor leaves alone
        // shows up as a mismatch.
        ColorValue init({9, 9, 9, 9});
        c.cs.InitColor(init);
        for (size_t i = 0; i < c.initial.size(); ++i) EXPECT_EQ(init[i], c.initial[i]);
        std::vector<double> low, range;
        c.cs.InitComponentRanges(low, range);
        EXPECT_EQ(low, std::vector<double>(static_cast<size_t>(c.components), 0.0));
        EXPECT_EQ(range, std::vector<double>(static_cast<size_t>(c.components), 1.0));
        EXPECT_EQ(c.cs.GetCmykChannelMap(), nullptr);
        // A space without a base answers with an empty handle, which tests false; it does not
        // throw as GetHighVal does.
        EXPECT_FALSE(c.cs.GetBaseColorSpace());
    }
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    // Queries meant for other families throw from the implementation class, and the message names
    // the query. The handle itself is valid here, so the error differs from the NULL ColorSpace
    // one.
    const auto e = Thrown([&] { rgb.GetHighVal(); });
    EXPECT_EQ(e.GetMessage(), "GetHighVal() can't be applied to this type of color space.");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Color::ColorSpaceImpl::GetHighVal");
    EXPECT_THROW(rgb.GetLookupTable(), Common::Exception);
    EXPECT_THROW(rgb.IsNone(), Common::Exception);
}

TEST(PatternSpace, UnderlyingSpaceAndUntouchedOutput) {
    SDF::Name bare("Pattern");
    const ColorSpace plain(&bare);
    EXPECT_EQ(plain.GetType(), ColorSpace::e_pattern);
    // With no components of its own, a plain pattern space takes no colour values; a colour for it
    // would belong to the underlying space.
    EXPECT_EQ(plain.GetComponentNum(), 0);
    EXPECT_FALSE(plain.GetBaseColorSpace());

    SDF::Array with_base;
    with_base.PushBackName("Pattern");
    with_base.PushBackName("DeviceRGB");
    ColorSpace pattern(&with_base);
    // Has to be an ASSERT: GetType on an empty handle throws, which would bury the real failure.
    ASSERT_TRUE(pattern.GetBaseColorSpace());
    EXPECT_EQ(pattern.GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb);
    pattern.SetBaseColorSpace(ColorSpace::CreateDeviceCMYK());
    // Comparing implementation pointers shows that the setter keeps a handle on the shared device
    // space instead of building an equal one.
    EXPECT_EQ(pattern.GetBaseColorSpace().GetImpl(), ColorSpace::CreateDeviceCMYK().GetImpl());
    EXPECT_FALSE(pattern.GetAlternateColorSpace());

    // The 7s mark the output. A pattern is not a colour that can be converted, so all three calls
    // must return without throwing and without writing; the row call even gets one buffer as both
    // input and output.
    ColorValue in({0.5, 0.5, 0.5, 0.5}), out({7, 7, 7, 7});
    pattern.Convert2RGB(in, out);
    pattern.Convert2CMYK(in, out);
    pattern.Convert2Gray(in, out);
    uint8_t row[4] = {1, 2, 3, 4};
    pattern.Convert2RGB(row, 4, row);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[3], 7);
    EXPECT_EQ(row[3], 4);
}

TEST(ColorSpaceHandle, EmptyHandlesReportTheOperation) {
    const ColorSpace empty;
    const ColorSpace from_null(nullptr);
    // A handle built from a null object must behave exactly like a default one: construction
    // succeeds, and the first use throws.
    for (const ColorSpace* cs : {&empty, &from_null}) {
        const auto e = Thrown([&] { cs->GetType(); });
        EXPECT_EQ(e.GetMessage(), "NULL ColorSpace");
        EXPECT_EQ(e.GetConditionalExpression(), "mp_impl");
        // The function named is the handle's, not the implementation's, because the null check
        // comes before the call is passed on.
        EXPECT_EQ(e.GetFunction(), "vqz::PDF::ColorSpace::GetType");
    }
    ColorValue c;
    uint8_t b[4] = {};
    // The colour and the row overload report the same name, since the signature is not part of it.
    EXPECT_EQ(Thrown([&] { empty.Convert2RGB(c, c); }).GetFunction(), "vqz::PDF::ColorSpace::Convert2RGB");
    EXPECT_EQ(Thrown([&] { empty.Convert2RGB(b, 1, b); }).GetFunction(), "vqz::PDF::ColorSpace::Convert2RGB");
}

TEST(ColorSpaceHandle, SpacesAreSharedPerDocumentObject) {
    SDF::DocImpl doc(nullptr);
    SDF::Indirect* ref1 = doc.AddObj(new SDF::Array());
    SDF::Obj* arr1 = ref1->GetDirectObj();
    arr1->PushBackName("Pattern");
    arr1->PushBackName("DeviceCMYK");
    SDF::Obj* arr2 = doc.AddObj(new SDF::Array())->GetDirectObj();
    arr2->PushBackName("Pattern");

    // The arrays have to be filled before this point, as the first handle builds the space from
    // their contents. Later handles on the same object find that space and do not build another.
    const ColorSpace a(arr1);
    const ColorSpace b(arr1);
    const ColorSpace other(arr2);
    EXPECT_EQ(a.GetImpl(), b.GetImpl());
    EXPECT_NE(a.GetImpl(), other.GetImpl());
    // A reference finds the space of the object it stands for.
    EXPECT_EQ(ColorSpace(ref1).GetImpl(), a.GetImpl());
    // The underlying space of a pattern space is itself a shared handle.
    EXPECT_EQ(a.GetBaseColorSpace().GetType(), ColorSpace::e_device_cmyk);
    const ColorSpace copy = a;
    EXPECT_EQ(copy.GetImpl(), a.GetImpl());
    // A copy of a handle on a cached space stays tied to the cache, in contrast to the detached
    // Pattern handle of the device set.
    EXPECT_FALSE(copy.IsDetached());
}

TEST(ColorSpaceHandle, CachedSpacesOutliveTheirHandlesUntilTheCacheGoes) {
    SDF::DocImpl doc(nullptr);
    SDF::Obj* gray = doc.AddObj(new SDF::Array())->GetDirectObj();
    gray->PushBackName("DeviceGray");
    SDF::SharedResourceCache& cache = *doc.GetSharedResourceCache();

    // A bare pointer that keeps nothing alive. It serves for comparison after both handles are
    // gone and stays valid only while the cache holds the space.
    Color::ColorSpaceImpl* impl = nullptr;
    {
        const ColorSpace a(gray);
        const ColorSpace b(gray);
        impl = a.GetImpl();
        EXPECT_EQ(b.GetImpl(), impl);
        EXPECT_TRUE(cache.Contains(gray));
    }
    // Idle, the space stays cached: the next handle finds the same one.
    ASSERT_TRUE(cache.Contains(gray));
    const ColorSpace c(gray);
    EXPECT_EQ(c.GetImpl(), impl);

    // Clearing the cache deletes the space and empties every handle on it.
    ColorSpace d(gray);
    ColorSpace copy = d;
    // Handles c, d and copy all refer to the space now; after this call impl dangles and must not
    // be used.
    cache.Clear();
    EXPECT_FALSE(d);
    EXPECT_FALSE(copy);
    EXPECT_EQ(cache.Size(), 0u);
    // An emptied handle gives the same error as one that never had a space, so callers need no
    // separate check.
    EXPECT_EQ(Thrown([&] { d.GetType(); }).GetMessage(), "NULL ColorSpace");
}

TEST(ColorSpaceHandle, IdleSpacesAreEvictedFromAFullCache) {
    SDF::DocImpl doc(nullptr);
    SDF::SharedResourceCache& cache = *doc.GetSharedResourceCache();
    std::vector<SDF::Obj*> objs;
    // Two more than the idle limit: one object is held by a handle, and the other kMaxIdleEntries
    // + 1 become idle, one too many. With a limit of 3 that would be 5 objects, 1 in use and 4
    // idle, of which 3 may stay, leaving 4 entries.
    for (size_t i = 0; i < SDF::SharedResourceCache::kMaxIdleEntries + 2; ++i) {
        SDF::Obj* arr = doc.AddObj(new SDF::Array())->GetDirectObj();
        arr->PushBackName("DeviceRGB");
        objs.push_back(arr);
    }
    const ColorSpace kept(objs[0]);
    // Each handle dies at the end of its iteration, so its space turns idle at once; objs[0] stays
    // in use through kept.
    for (SDF::Obj* o : objs) ColorSpace idle(o);
    // One idle entry went for the last insertion; the one in use never goes.
    EXPECT_EQ(cache.Size(), SDF::SharedResourceCache::kMaxIdleEntries + 1);
    EXPECT_TRUE(cache.Contains(objs[0]));
    EXPECT_EQ(kept.GetType(), ColorSpace::e_device_rgb);
}

// A resource of another kind cached for an object.
class OtherResource : public SDF::SharedResource {
public:
    explicit OtherResource(SDF::Obj* obj) : mp_obj(obj) {}
    SDF::Obj* GetSDFObj() const override { return mp_obj; }

private:
    // Borrowed, not owned: the document owns the object, which has to outlive this resource.
    SDF::Obj* mp_obj;
};

TEST(ColorSpaceHandle, AnObjectCachedAsAnotherResourceIsCorrupt) {
    SDF::DocImpl doc(nullptr);
    SDF::Obj* arr = doc.AddObj(new SDF::Array())->GetDirectObj();
    arr->PushBackName("DeviceRGB");
    SDF::ResourceHandle other;
    // The foreign resource must be in place first, so that the ColorSpace constructor finds it
    // under arr instead of building a space.
    ASSERT_TRUE(other.Attach(new OtherResource(arr)));
    const Common::Exception e = Thrown([&] { ColorSpace cs(arr); });
    EXPECT_EQ(e.GetMessage(), "Corrupt CS");
    EXPECT_EQ(e.GetConditionalExpression(), "v");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::ColorSpace::ColorSpace");
    // The cache keeps the other resource; the failed handle has left its chain.
    SDF::ResourceHandle again;
    again.Find(arr);
    EXPECT_EQ(again.GetResource(), other.GetResource());
    // Clear empties every handle on the resource. Had the failed constructor left its handle
    // linked, this would reach into an object that no longer exists.
    doc.GetSharedResourceCache()->Clear();
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_TRUE(again.IsEmpty());
}

TEST(ColorSpaceHandle, DeviceSpacesHaveNoTintFunction) {
    for (const ColorSpace& cs : {ColorSpace::CreateDeviceGray(), ColorSpace::CreateDeviceRGB(),
                                 ColorSpace::CreateDeviceCMYK()}) {
        const Common::Exception e = Thrown([&] { cs.GetTintFunction(); });
        EXPECT_EQ(e.GetMessage(), "GetTintFunction() can't be applied to this type of color space.");
        // The implementation reports the refusal here, while the empty handle below is stopped
        // earlier and reports its own class.
        EXPECT_EQ(e.GetFunction(), "vqz::PDF::Color::ColorSpaceImpl::GetTintFunction");
    }
    EXPECT_EQ(Thrown([] { ColorSpace().GetTintFunction(); }).GetFunction(),
              "vqz::PDF::ColorSpace::GetTintFunction");
}

TEST(ColorSpaceHandle, ObjectsOfNoDocumentAndTheDeviceSet) {
    // Without a document each handle holds its own space, shared by its copies.
    SDF::Name name("DeviceGray");
    const ColorSpace a(&name);
    const ColorSpace b(&name);
    // A stack object has no document and therefore no cache to look in, so equal names do not lead
    // to a common space.
    EXPECT_NE(a.GetImpl(), b.GetImpl());
    const ColorSpace a2 = a;
    EXPECT_EQ(a2.GetImpl(), a.GetImpl());

    // The device factories share one space per family for the whole process.
    EXPECT_EQ(ColorSpace::CreateDeviceRGB().GetImpl(), ColorSpace::CreateDeviceRGB().GetImpl());
    EXPECT_EQ(ColorSpace::CreateDeviceRGB().GetType(), ColorSpace::e_device_rgb);
    EXPECT_NE(ColorSpace::CreateDeviceRGB().GetImpl(), ColorSpace::CreateDeviceGray().GetImpl());

    // The set's Pattern handle is detached, and so are its copies.
    const ColorSpace& pattern = (*Resource::GetDeviceColorSpaces())->Pattern();
    EXPECT_TRUE(pattern.IsDetached());
    const ColorSpace pattern_copy = pattern;
    EXPECT_TRUE(pattern_copy.IsDetached());
    EXPECT_EQ(pattern_copy.GetType(), ColorSpace::e_pattern);
}

TEST(ColorSpaceHandle, DeviceSetIsMadeAgainAfterARelease) {
    // Taken before the release, so that this handle alone must keep its space usable afterwards.
    const ColorSpace held = ColorSpace::CreateDeviceCMYK();
    Resource::ReleaseResources();
    EXPECT_EQ(Resource::GetCMS(), nullptr);
    // A handle kept across the release still converts.
    ColorValue in({0, 0, 0, 0}), out;
    held.Convert2Gray(in, out);
    EXPECT_EQ(out[0], 1);
    // The name object behind the space must have survived as well, not only the space.
    EXPECT_STREQ(held.GetImpl()->GetSDFObj()->GetName(), "DeviceCMYK");
    const ColorSpace again = ColorSpace::CreateDeviceCMYK();
    EXPECT_EQ(again.GetType(), ColorSpace::e_device_cmyk);
    // Since held still keeps the old space alive, its address cannot be reused, and a different
    // pointer proves that a new one was built.
    EXPECT_NE(again.GetImpl(), held.GetImpl());
}

} // namespace
} // namespace vqz::PDF
