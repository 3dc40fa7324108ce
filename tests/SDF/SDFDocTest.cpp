/*
 * Exercises a document built in memory: creating indirect objects and streams, making identifiers,
 * saving through a replaceable saver, and importing objects from another document. The fixture
 * points the temporary folder at an empty private one, so a test can count the files a document
 * leaves there. Where a test needs an object of its own choice, it adds it through GetImpl and
 * then checks it through the public calls.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/SystemTempPath.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Dict.h"
#include "SDF/DocSaver.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/PrivateTempDir.h"
#include "support/TestFiles.h"

namespace vqz::SDF {
namespace {

namespace fs = std::filesystem;

class SDFDocTest : public ::testing::Test {
protected:
    // Built before each test body and destroyed after it, so documents local to a test are gone
    // before the temporary folder is set back.
    testing::PrivateTempDir m_dir;
};

TEST_F(SDFDocTest, CreatesIndirectNullsAndStreamsInItsScratchFile) {
    {
        // The inner block ends the document's life before the last check, which expects its
        // scratch file to be gone.
        SDFDoc doc;
        Indirect* null = doc.CreateIndirectNull();
        EXPECT_TRUE(null->IsNull());
        EXPECT_EQ(doc.GetObj(null->GetObjNum()), null);
        EXPECT_EQ(null->GetDoc(), &doc);
        EXPECT_TRUE(fs::is_empty(m_dir.Path()));  // no scratch file before a stream needs it

        const std::string text(5000, 'q');
        Indirect* packed = doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(text.data()),
                                                    text.size(),
                                                    std::make_unique<Filters::FlateEncode>(nullptr));
        EXPECT_TRUE(packed->IsNewStream());
        EXPECT_STREQ(packed->FindObj(Names::e_Filter)->GetName(), "FlateDecode");
        // 5,000 equal letters compress well, so a shorter raw length shows that the encoder really
        // ran.
        EXPECT_LT(packed->GetRawStreamLength(), text.size());
        EXPECT_EQ(test::ReadAll(*packed->GetDecodedStream()), text);

        Filters::ExtBufInputFilter source(reinterpret_cast<const uint8_t*>("from a reader"), 13);
        Filters::FilterReader reader(source);
        Indirect* plain = doc.CreateIndirectStream(reader);
        // Without an encoder the bytes are stored as they are, and no Filter entry may claim
        // otherwise.
        EXPECT_EQ(plain->FindObj(Names::e_Filter), nullptr);
        EXPECT_EQ(test::ReadAll(*plain->GetDecodedStream()), "from a reader");
        // Two streams were made, yet they share one scratch file.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 1);
    }
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));  // removed with the document
}

TEST_F(SDFDocTest, IdentifiersAreFreshEachTime) {
    SDFDoc doc;
    std::array<uint8_t, 16> a{}, b{};
    doc.GenerateID(a.data());
    doc.GenerateID(b.data());
    EXPECT_NE(a, b);
    // Both arrays start as zeros, so this shows that GenerateID wrote into the buffer.
    EXPECT_NE(a, (std::array<uint8_t, 16>{}));
}

TEST_F(SDFDocTest, SavingNeedsTheSavingLayerAndLinearizingDoesNothing) {
    SDFDoc doc;
    Indirect* null = doc.CreateIndirectNull();
    doc.LinO();
    EXPECT_TRUE(null->IsNull());
    Filters::MemoryFilter out(0, false);
    // The saver is shared by the whole process. It is kept here and put back below so that other
    // tests still find it; ThrownMessage catches the exception, so that line is reached.
    DocSaver* installed = GetDocSaver();
    SetDocSaver(nullptr);
    EXPECT_NE(test::ThrownMessage([&] { doc.Save(out, 0, nullptr); }).find("not set up"),
              std::string::npos);
    SetDocSaver(installed);
    EXPECT_EQ(out.Count(), 0u);
}

TEST_F(SDFDocTest, ImportCopiesObjectsFromAnotherDocument) {
    SDFDoc source;
    Indirect* font = source.GetImpl().AddObj(new Dict());
    font->PutName("Type", "Font");
    Indirect* a = source.GetImpl().AddObj(new Dict());
    a->Put("Font", font);
    Indirect* b = source.GetImpl().AddObj(new Dict());
    b->Put("Font", font);
    // Now b refers to the font and to a, while a refers to the same font.
    b->Put("Skipped", a);
    const std::set<Obj*> skip = {a};

    SDFDoc target;
    const std::vector<Obj*> copies = target.ImportObjs({b}, &skip);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->GetDoc(), &target);
    ASSERT_NE(copies[0]->FindObj("Font"), nullptr);
    EXPECT_EQ(copies[0]->FindObj("Font")->FindObj("Type")->GetName(), std::string("Font"));
    EXPECT_NE(copies[0]->FindObj("Font"), font);
    // An object in the skip set is not copied, and the entry that pointed to it is left out of the
    // copy.
    EXPECT_EQ(copies[0]->FindObj("Skipped"), nullptr);
    // Both share one copy of the font when imported together.
    const std::vector<Obj*> pair = target.ImportObjs({a, b});
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0]->FindObj("Font"), pair[1]->FindObj("Font"));
    // Without a skip set the entry survives and points to the copy of a made in the same call.
    // Copies come back in the order of the arguments.
    EXPECT_EQ(pair[1]->FindObj("Skipped"), pair[0]);
}

} // namespace
} // namespace vqz::SDF
