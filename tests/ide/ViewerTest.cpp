// The hex and image viewers and their common frame, opened through the
// open-or-activate rule in real frames under the test display.
#include <gtest/gtest.h>

#include <unistd.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>

#include "ViewerFixture.h"
#include "common/NamedPipeTrap.h"
#include "ide/ChildFrame.h"
#include "ide/DocumentActivation.h"
#include "ide/HexDocument.h"
#include "ide/HexView.h"
#include "ide/ImageDocument.h"
#include "ide/ImageView.h"
#include "platform/Dialogs.h"

namespace {

using korvtest::ReadBytes;
using korvtest::WriteBytes;

// Casts the frame of the document's first view to CChildFrame; the result is null when the
// document has no view or the frame is of another class, so callers can assert on it and compare
// it with the active child.
CChildFrame* FrameOf(wxDocument* doc)
{
    return doc && doc->GetFirstView() ? dynamic_cast<CChildFrame*>(doc->GetFirstView()->GetFrame()) : nullptr;
}

// Reaches the hex control through the first view; the result is null for a null document or a view
// that is not a CHexView.
CHexEditCtrl* HexControlOf(wxDocument* doc)
{
    auto* view = doc ? wxDynamicCast(doc->GetFirstView(), CHexView) : nullptr;
    return view ? view->m_pHexEdit.get() : nullptr;
}

TEST(HexViewer, ShowsTheFileInRowsOfSixteenAndNeverWritesIt)
{
    ViewerFixture fixture;
    // Forty bytes where byte 0 is 'A' (0x41) and byte i is i otherwise; at 16 bytes a row they
    // fill rows of 16, 16 and 8, hence the three rows checked below.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 40; ++i)
        bytes.push_back(static_cast<uint8_t>(i == 0 ? 'A' : i));
    WriteBytes(fixture.Path("data.bin").ToStdString(), bytes);

    wxDocument* doc = OpenOrActivate(fixture.m_pHexTemplate, fixture.Path("data.bin"));
    ASSERT_NE(doc, nullptr);
    fixture.Pump();
    EXPECT_EQ(wxDynamicCast(doc, CHexDocument)->m_nSize, 40u);
    CHexEditCtrl* hex = HexControlOf(doc);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->GetBytesPerRow(), 16);
    EXPECT_EQ(hex->GetRowCount(), 3u);
    EXPECT_EQ(hex->FormatRow(0),
              "00000000  41 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  A...............");
    // Row 2 starts at offset 0x20 and holds bytes 0x20 to 0x27, all printable, so the text column
    // reads them as characters; the hex column is padded with blanks for the 8 absent bytes so the
    // text column keeps its place.
    EXPECT_EQ(hex->FormatRow(2), "00000020  20 21 22 23 24 25 26 27                           !\"#$%&'");
    EXPECT_TRUE(hex->IsReadOnly());

    // Typing and saving leave the file as it is.
    wxKeyEvent key(wxEVT_CHAR);
    // A printable key goes straight to the control's handler; the byte comparison below shows it
    // left the file unchanged.
    key.m_keyCode = 'Z';
    key.m_uniChar = 'Z';
    hex->GetEventHandler()->ProcessEvent(key);
    // Save and SaveAs both report success, yet the bytes on disk and the modified flag stay as
    // they were.
    EXPECT_TRUE(doc->Save());
    EXPECT_TRUE(doc->SaveAs());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadBytes(fixture.Path("data.bin").ToStdString()), bytes);

    CChildFrame* frame = FrameOf(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "data.bin");
    EXPECT_TRUE(frame->IsShown());
}

TEST(HexViewer, EmptyAndUnreadableFilesOpenAsEmptyViewers)
{
    ViewerFixture fixture;
    // "empty" exists with zero bytes and "missing" is never written; each is expected to open with
    // size 0 and no rows, so two documents remain.
    WriteBytes(fixture.Path("empty").ToStdString(), {});
    for (const char* name : {"empty", "missing"}) {
        wxDocument* doc = OpenOrActivate(fixture.m_pHexTemplate, fixture.Path(name));
        ASSERT_NE(doc, nullptr) << name;
        EXPECT_EQ(wxDynamicCast(doc, CHexDocument)->m_nSize, 0u) << name;
        ASSERT_NE(HexControlOf(doc), nullptr);
        EXPECT_EQ(HexControlOf(doc)->GetRowCount(), 0u) << name;
    }
    EXPECT_EQ(fixture.DocumentCount(), 2u);
}

// A named pipe, a device and a folder are not opened: the user is told, and
// the IDE does not wait for a writer or read without end.
TEST(OpenOrActivate, OnlyRegularFilesOpen)
{
    ViewerFixture fixture;
    // Sprung is checked at the end, after every open attempt on these pipes has been refused, and
    // must still be false.
    korvtest::NamedPipeTrap hexPipe(fixture.Path("pipe.bin").ToStdString());
    korvtest::NamedPipeTrap imagePipe(fixture.Path("pipe.jpg").ToStdString());
    ASSERT_TRUE(hexPipe.Made() && imagePipe.Made());
    // The symlink resolves to a device, so the name ends in .bin but the file is not regular.
    ASSERT_EQ(symlink("/dev/zero", fixture.Path("zero.bin").c_str()), 0);
    wxMkdir(fixture.Path("folder.bin"));
    std::vector<wxString> messages;
    // The message box is replaced by a recorder that answers OK, so each refusal can be checked
    // for exactly one message; the previous handler goes back after the loop.
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
            messages.push_back(text);
            return wxOK;
        });
    const struct
    {
        const char* name;
        wxDocTemplate* pTemplate;
    } cases[] = {
        {"pipe.bin", fixture.m_pHexTemplate},
        {"pipe.jpg", fixture.m_pImageTemplate},
        {"zero.bin", fixture.m_pHexTemplate},
        {"folder.bin", fixture.m_pHexTemplate},
    };
    // For each case: no document, one message, and that message contains the file name.
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_EQ(OpenOrActivate(c.pTemplate, fixture.Path(c.name)), nullptr) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_NE(messages[0].Find(c.name), wxNOT_FOUND) << messages[0];
    }
    platform::SetMessageBoxHandler(previous);
    EXPECT_FALSE(hexPipe.Sprung());
    EXPECT_FALSE(imagePipe.Sprung());
    // No refused case left a document open.
    EXPECT_EQ(fixture.DocumentCount(), 0u);
}

TEST(OpenOrActivate, OneDocumentPerFileAndTemplate)
{
    ViewerFixture fixture;
    WriteBytes(fixture.Path("a.bin").ToStdString(), {1, 2, 3});
    WriteBytes(fixture.Path("b.bin").ToStdString(), {4});
    wxDocument* a = OpenOrActivate(fixture.m_pHexTemplate, fixture.Path("a.bin"));
    wxDocument* b = OpenOrActivate(fixture.m_pHexTemplate, fixture.Path("b.bin"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    fixture.Pump();

    // The same file by a path with doubled separators or a "." step: the
    // open document comes forward. (A backslash is a character of a name
    // here, so "\\a.bin" would be another file.)
    const wxString again = fixture.m_temp.Path() + "//a.bin";
    EXPECT_EQ(OpenOrActivate(fixture.m_pHexTemplate, again), a);
    EXPECT_EQ(OpenOrActivate(fixture.m_pHexTemplate, fixture.m_temp.Path() + "/./a.bin"), a);
    // Re-opening through the other spellings found the existing document, so there are still two
    // documents, two AUI pages, and a's frame is now the active child.
    EXPECT_EQ(fixture.DocumentCount(), 2u);
    fixture.Pump();
    auto* client = fixture.m_pFrame->GetClientWindow();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetPageCount(), 2u);
    EXPECT_EQ(fixture.m_pFrame->GetActiveChild(), FrameOf(a));

    // The other template keeps documents of its own.
    EXPECT_EQ(FindTemplateDocument(fixture.m_pImageTemplate, fixture.Path("a.bin")), nullptr);
    // Opening never enters the recent-file list.
    EXPECT_EQ(fixture.m_pManager->GetHistoryFilesCount(), 0u);
}

TEST(ChildFrame, CaptionCarriesWindowNumberAndStar)
{
    ViewerFixture fixture;
    WriteBytes(fixture.Path("index.php").ToStdString(), {'x'});
    wxDocument* doc = OpenOrActivate(fixture.m_pHexTemplate, fixture.Path("index.php"));
    ASSERT_NE(doc, nullptr);
    CChildFrame* first = FrameOf(doc);
    ASSERT_NE(first, nullptr);
    // With a single view the tab text is the bare file name, with no number.
    EXPECT_EQ(first->m_strTabText, "index.php");

    // Marking the document modified adds the star to the title and sets the frame's flag.
    doc->Modify(true);
    EXPECT_EQ(first->GetTitle(), "index.php*");
    EXPECT_TRUE(first->m_bModified);

    // A second window on the document numbers both.
    wxView* second = fixture.m_pHexTemplate->CreateView(doc);
    ASSERT_NE(second, nullptr);
    auto* secondFrame = dynamic_cast<CChildFrame*>(second->GetFrame());
    ASSERT_NE(secondFrame, nullptr);
    first->UpdateTitleText();
    secondFrame->UpdateTitleText();
    EXPECT_EQ(first->m_strTabText, "index.php:1*");
    EXPECT_EQ(secondFrame->m_strTabText, "index.php:2*");
    EXPECT_EQ(secondFrame->GetTitle(), "index.php:2*");

    // A title that fills the caption gets neither the number nor the star.
    const wxString longTitle(CChildFrame::kMaxTitle, 'n');
    doc->SetTitle(longTitle);
    first->UpdateTitleText();
    EXPECT_EQ(first->m_strTabText, longTitle);
    // A title of kMaxTitle - 2 characters leaves room for ":1" but not for the star as well, so
    // the number stays and the star is dropped even though the document is modified.
    doc->SetTitle(wxString(CChildFrame::kMaxTitle - 2, 'n'));
    first->UpdateTitleText();
    EXPECT_EQ(first->m_strTabText, wxString(CChildFrame::kMaxTitle - 2, 'n') + ":1");

    // The flag is cleared so the fixture closes an unmodified document.
    doc->Modify(false);
}

// A 20 x 10 red picture.
wxString WriteRedPicture(const ViewerFixture& fixture, const std::string& name)
{
    // Fills all 200 pixels with pure red, saves them as PNG in the fixture's folder and returns
    // the path.
    wxImage image(20, 10);
    image.SetRGB(wxRect(0, 0, 20, 10), 255, 0, 0);
    const wxString path = fixture.Path(name);
    image.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    // Converts the bitmap to an image to read one pixel's red, green and blue.
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(ImageViewer, DrawsThePictureCentredOnTheBackground)
{
    ViewerFixture fixture;
    wxDocument* doc = OpenOrActivate(fixture.m_pImageTemplate, WriteRedPicture(fixture, "logo.png"));
    ASSERT_NE(doc, nullptr);
    fixture.Pump();
    auto* view = wxDynamicCast(doc->GetFirstView(), CImageView);
    ASSERT_NE(view, nullptr);
    // The size read from the file matches the 20 x 10 picture written above.
    EXPECT_EQ(view->m_nImageWidth, 20);
    EXPECT_EQ(view->m_nImageHeight, 10);

    // Each case draws into a canvas of size total at scroll offset scroll, then expects red at red
    // and the background colour at background. At 100 x 50 the origin is ((100-20)/2, (50-10)/2) =
    // (40, 20), so (50, 25) lies inside the picture and (5, 5) in the margin. At 101 x 51 integer
    // division again gives (40, 20), leaving (39, 19) just outside. Scrolled by 5 across, the
    // picture spans x from -5 to 14, so (15, 5) is background.
    const struct
    {
        wxSize total;
        wxPoint scroll;
        wxPoint red;
        wxPoint background;
    } cases[] = {
        // Smaller than the view: in the middle, the margins in the background.
        {{100, 50}, {0, 0}, {50, 25}, {5, 5}},
        {{101, 51}, {0, 0}, {40, 20}, {39, 19}},
        // As high as the view: centred across only.
        {{30, 10}, {0, 0}, {5, 0}, {4, 0}},
        // Scrolled: the picture moves with the scroll position.
        {{20, 10}, {5, 0}, {0, 0}, {15, 5}},
    };
    for (const auto& c : cases) {
        // The canvas is never smaller than the 20 x 10 picture, so every point checked lies inside
        // it.
        wxBitmap canvas(std::max(c.total.x, 20), std::max(c.total.y, 10));
        {
            wxMemoryDC dc(canvas);
            view->DrawPicture(dc, c.total, c.scroll);
        }
        EXPECT_EQ(PixelAt(canvas, c.red.x, c.red.y), *wxRED) << c.total.x;
        EXPECT_EQ(PixelAt(canvas, c.background.x, c.background.y), CImageView::kBackground) << c.total.x;
    }
    // A view smaller than the picture gives origin (0, 0) rather than the negative (10-20)/2.
    EXPECT_EQ(view->PictureOrigin(wxSize(101, 51)), wxPoint(40, 20));
    EXPECT_EQ(view->PictureOrigin(wxSize(10, 5)), wxPoint(0, 0));
}

TEST(ImageViewer, UndecodableAndMissingFiles)
{
    ViewerFixture fixture;
    // Three bytes that are no PNG still open as a document, with a 0 x 0 image, and drawing then
    // leaves only the background colour.
    WriteBytes(fixture.Path("broken.png").ToStdString(), {'n', 'o', 't'});
    wxDocument* broken = OpenOrActivate(fixture.m_pImageTemplate, fixture.Path("broken.png"));
    ASSERT_NE(broken, nullptr);
    auto* view = wxDynamicCast(broken->GetFirstView(), CImageView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_nImageWidth, 0);
    EXPECT_EQ(view->m_nImageHeight, 0);
    wxBitmap canvas(30, 30);
    {
        wxMemoryDC dc(canvas);
        view->DrawPicture(dc, wxSize(30, 30), wxPoint());
    }
    EXPECT_EQ(PixelAt(canvas, 15, 15), CImageView::kBackground);

    // A file that cannot be opened: a message, and no document stays.
    std::vector<wxString> messages;
    auto previous = platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return wxOK;
    });
    // A missing file is refused with one message naming it; the one document and one page left
    // belong to broken.png alone.
    EXPECT_EQ(OpenOrActivate(fixture.m_pImageTemplate, fixture.Path("missing.png")), nullptr);
    platform::SetMessageBoxHandler(previous);
    fixture.Pump();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].Find("missing.png"), wxNOT_FOUND);
    EXPECT_EQ(fixture.DocumentCount(), 1u);
    EXPECT_EQ(fixture.m_pFrame->GetClientWindow()->GetPageCount(), 1u);
}

} // namespace

namespace {

TEST(MyBaseDoc, ReloadIfChangedAsksFirstAndClearsTheModifiedFlag)
{
    ViewerFixture fixture;
    WriteBytes(fixture.Path("data.bin").ToStdString(), {1, 2});
    auto* doc = wxDynamicCast(OpenOrActivate(fixture.m_pHexTemplate, fixture.Path("data.bin")), CHexDocument);
    ASSERT_NE(doc, nullptr);
    // The file grows from 2 to 5 bytes after it was loaded, so ReloadIfChanged finds it changed.
    WriteBytes(fixture.Path("data.bin").ToStdString(), {1, 2, 3, 4, 5});

    // No comes first: it keeps the loaded 2 bytes and the old time. Yes then reloads 5 bytes and
    // renews m_time. Both answers clear the modified flag.
    for (int answer : {wxNO, wxYES}) {
        wxMilliSleep(2); // so that a renewed time differs
        std::vector<wxString> questions;
        auto previous =
            platform::SetMessageBoxHandler([&](const wxString& text, const wxString&, long style) {
                questions.push_back(text);
                // The question must carry both the Yes/No buttons and the question icon.
                EXPECT_EQ(style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
                return answer;
            });
        const wxDateTime before = doc->m_time;
        // The document is marked modified before each call, to show the flag is cleared whatever
        // the answer.
        doc->Modify(true);
        doc->ReloadIfChanged();
        platform::SetMessageBoxHandler(previous);

        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].Find(fixture.Path("data.bin")), wxNOT_FOUND);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->m_nSize, answer == wxYES ? 5u : 2u);
        // Only a reload renews the time of the last load.
        EXPECT_EQ(doc->m_time.IsEqualTo(before), answer == wxNO);
        // Both 2 and 5 bytes fit in one 16-byte row.
        EXPECT_EQ(HexControlOf(doc)->GetRowCount(), 1u);
    }
}

} // namespace
