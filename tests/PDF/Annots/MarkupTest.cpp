// What markup annotations carry besides their drawing: popups, authors,
// subjects, dates and replies.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/Markup.h"
#include "PDF/CaughtException.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

using MarkupTest = testing::AnnotDocTest;

// One test works through a single note in steps, and later checks rely on earlier setters: the
// title set midway is the one expected after the rectangle change at the end.
TEST_F(MarkupTest, PopupsDatesSubjectsAndReplies) {
    testing::ContentDoc d;
    // The subject is UTF-16BE behind a byte order mark: FEFF, then 00C4, which is Ä and reads back
    // as the UTF-8 bytes C3 84.
    const int note = d.Object("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10]"
                              " /T (Ann) /Subj <FEFF00C4> /CreationDate (D:20240102030405Z) >>");
    const int popup = d.Object("<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] >>");
    const int reply = d.Object("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
    d.Page("");
    m_doc = d.Open();
    SDF::SDFDoc& doc = m_doc->GetSDFDoc();
    SDF::Obj* note_obj = doc.GetObj(note);
    SDF::Obj* popup_obj = doc.GetObj(popup);
    Annots::Markup m(note_obj);

    EXPECT_EQ(m.GetTitle().ToUtf8(), "Ann");
    EXPECT_EQ(m.GetSubject().ToUtf8(), "\xC3\x84");
    const Date created = m.GetCreationDates();
    EXPECT_EQ(created.year, 2024);
    EXPECT_EQ(created.second, 5);
    EXPECT_FALSE(m.GetPopup().IsValid());

    // Setting a popup links both ways: the note gets /Popup, and the popup's /Parent points back
    // to the note.
    m.SetPopup(Annot(popup_obj));
    EXPECT_EQ(m.GetPopup().GetSDFObj(), popup_obj);
    EXPECT_EQ(popup_obj->FindObj("Parent"), note_obj);
    // An invalid annotation removes the entry itself instead of leaving an empty value behind.
    m.SetPopup(Annot());
    EXPECT_EQ(m.GetSDFObj()->FindObj("Popup"), nullptr);

    m.SetTitle(UString(std::string("B\xC3\xB6")));
    // U+263A has no code in PDFDocEncoding, so this round trip needs the string stored in a
    // Unicode form.
    m.SetSubject(UString(std::string("\xE2\x98\xBA")));
    EXPECT_EQ(m.GetTitle().ToUtf8(), "B\xC3\xB6");
    EXPECT_EQ(m.GetSubject().ToUtf8(), "\xE2\x98\xBA");
    Date when;
    when.Parse("D:19991231235959Z");
    m.SetCreationDates(when);
    EXPECT_EQ(m.GetCreationDates().year, 1999);

    Annots::Markup answer(static_cast<SDF::Obj*>(doc.GetObj(reply)));
    answer.SetInReplyTo(m);
    EXPECT_EQ(answer.GetInReplyTo().GetSDFObj(), note_obj);
    EXPECT_FALSE(answer.IsGroupedWithReply());
    answer.SetInReplyTo(m, true);
    EXPECT_TRUE(answer.IsGroupedWithReply());
    // Clearing the reply target must take /RT away too, since that entry only qualifies a reply.
    answer.SetInReplyTo(Annot());
    EXPECT_FALSE(answer.GetInReplyTo().IsValid());
    EXPECT_EQ(answer.GetSDFObj()->FindObj("RT"), nullptr);

    // A rectangle change keeps them all.
    m.SetPopup(Annot(popup_obj));
    // The popup was removed further up, so it is set again before this call; otherwise the check
    // below would have nothing to keep.
    m.ChangeRectImpl(Rect(0, 0, 20, 20));
    EXPECT_TRUE(m.GetPopup().IsValid());
    EXPECT_EQ(m.GetTitle().ToUtf8(), "B\xC3\xB6");
}

} // namespace
} // namespace PDF
} // namespace vqz
