// The Project Folder tree and the Project Files list on a real site folder:
// what they show, and how check boxes and the list's commands reach the
// project's excluded-files list and the excluded-files view.
#include "ProjectWindowsFixture.h"

#include "DialogDriver.h"
#include "KorvaneTestApp.h"
#include "build/SiteTree.h"
#include "ide/CommandIds.h"
#include "ide/FileListView.h"
#include "ide/HexDocument.h"
#include "ide/HexView.h"
#include "ide/MainFrame.h"
#include "ide/ProjectList.h"
#include "ide/ProjectTree.h"
#include "ide/SiteFileTemplate.h"
#include "platform/Text.h"
#include "project/PhpProject.h"

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/ffile.h>
#include <wx/frame.h>

namespace {

class ProjectPanesTest : public ProjectWindowsTest
{
protected:
    void SetUp() override
    {
        ProjectWindowsTest::SetUp();
        m_tree = m_pFrame->m_wndProjectTree;
        m_list = m_pFrame->m_wndProjectList;
        ASSERT_NE(m_tree, nullptr);
        ASSERT_NE(m_list, nullptr);
        ASSERT_EQ(m_tree->m_pProjectList, m_list);
    }

    std::set<wxString> ChildTexts(const wxTreeItemId& parent) const
    {
        std::set<wxString> texts;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
             child = m_tree->GetNextChild(parent, cookie))
            texts.insert(m_tree->GetItemText(child));
        return texts;
    }
    wxTreeItemId Child(const wxTreeItemId& parent, const wxString& text) const
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
             child = m_tree->GetNextChild(parent, cookie))
            if (m_tree->GetItemText(child) == text)
                return child;
        return wxTreeItemId();
    }
    std::set<wxString> Rows() const
    {
        std::set<wxString> rows;
        for (long row = 0; row < m_list->GetItemCount(); ++row)
            rows.insert(m_list->GetItemText(row));
        return rows;
    }
    bool Checked(const wxString& name) const
    {
        const long row = m_list->FindFileRow(name);
        return row != -1 && m_list->IsItemChecked(row);
    }
    void Select(std::initializer_list<const char*> names)
    {
        for (long row = 0; row < m_list->GetItemCount(); ++row)
            m_list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (const char* name : names)
            m_list->SetItemState(m_list->FindFileRow(name), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // What the project excludes, as "<record name>|<file>".
    std::set<wxString> Excluded() const
    {
        std::set<wxString> files;
        for (const auto& record : m_pProject->m_lstIgnoreFolders)
            for (const wxString& name : record->m_lstFiles)
                files.insert(record->m_strName + "|" + name);
        return files;
    }

    // The excluded-files view of a newly opened property document; null when
    // it does not open.
    CFileListView* OpenExcludedFilesView()
    {
        wxDocument* doc = OpenPropertyDocument();
        if (doc)
            for (wxView* view : doc->GetViewsVector())
                if (auto* found = dynamic_cast<CFileListView*>(view))
                    return found;
        return nullptr;
    }

    CProjectTree* m_tree = nullptr;
    CProjectList* m_list = nullptr;
};

TEST_F(ProjectPanesTest, TreeShowsEveryFolderLevelUnderTheTitleAndListsTheRootFiles)
{
    MakeFile("index.php");
    MakeFile(".hidden");
    MakeFile("img/a.gif");
    MakeFile("img/small/b.gif");
    MakeFolder("only-folders/empty");
    m_tree->FillProjectTree();

    ASSERT_TRUE(m_tree->m_hRootItem.IsOk());
    EXPECT_EQ(m_tree->GetItemText(m_tree->m_hRootItem), "Demo site");
    EXPECT_EQ(m_tree->GetItemImage(m_tree->m_hRootItem), 0);
    EXPECT_EQ(ChildTexts(m_tree->m_hRootItem), (std::set<wxString>{"img", "only-folders"}));
    const wxTreeItemId img = Child(m_tree->m_hRootItem, "img");
    EXPECT_EQ(ChildTexts(img), (std::set<wxString>{"small"}));
    EXPECT_EQ(m_tree->GetItemImage(img), 1);
    EXPECT_EQ(m_tree->GetItemPath(Child(img, "small")), m_strSite + "/img/small");
    EXPECT_EQ(m_tree->GetItemPath(wxTreeItemId()), "");

    // The root is selected, so the list shows the site folder's own files,
    // hidden ones included.
    EXPECT_EQ(m_list->m_strShownFolder, m_strSite);
    EXPECT_EQ(Rows(), (std::set<wxString>{"index.php", ".hidden"}));
    EXPECT_EQ(m_list->GetColumnCount(), 1);

    m_tree->SelectItem(Child(m_tree->m_hRootItem, "only-folders"));
    EXPECT_EQ(m_list->GetItemCount(), 0);
    m_tree->SelectItem(img);
    EXPECT_EQ(Rows(), (std::set<wxString>{"a.gif"}));
}

TEST_F(ProjectPanesTest, ExpandingAFolderSwapsItsImageButNeverTheRoots)
{
    MakeFile("img/small/b.gif");
    m_tree->FillProjectTree();
    const wxTreeItemId img = Child(m_tree->m_hRootItem, "img");
    m_tree->Expand(img);
    EXPECT_EQ(m_tree->GetItemImage(img), 2);
    m_tree->Collapse(img);
    EXPECT_EQ(m_tree->GetItemImage(img), 1);
    m_tree->Collapse(m_tree->m_hRootItem);
    m_tree->Expand(m_tree->m_hRootItem);
    EXPECT_EQ(m_tree->GetItemImage(m_tree->m_hRootItem), 0);
}

TEST_F(ProjectPanesTest, AProjectWithoutSiteFolderLeavesTheTreeUnchanged)
{
    MakeFolder("img");
    m_tree->FillProjectTree();
    const size_t before = m_tree->GetCount();
    m_pProject->m_strFolder.clear();
    m_pProject->m_strTitle = "Other";
    m_tree->FillProjectTree();
    EXPECT_EQ(m_tree->GetCount(), before);
    EXPECT_EQ(m_tree->GetItemText(m_tree->m_hRootItem), "Demo site");
}

TEST_F(ProjectPanesTest, CheckStatesComeFromTheProjectForEachFolderShown)
{
    MakeFile("data.db");
    MakeFile("DATA.DB");
    MakeFile("index.php");
    MakeFile("img/data.db");
    m_pProject->AddExcludedFile(m_strSite, "data.db");
    m_tree->FillProjectTree();
    EXPECT_TRUE(Checked("data.db"));
    // A name that differs only in case is another file here.
    EXPECT_FALSE(Checked("DATA.DB"));
    EXPECT_FALSE(Checked("index.php"));
    m_tree->SelectItem(Child(m_tree->m_hRootItem, "img"));
    // The same name in another folder is not excluded.
    EXPECT_FALSE(Checked("data.db"));
}

TEST_F(ProjectPanesTest, CheckBoxesAndCommandsWriteTheProjectAtOnce)
{
    MakeFile("a.txt");
    MakeFile("b.txt");
    MakeFile("img/c.gif");
    m_tree->FillProjectTree();

    m_list->CheckItem(m_list->FindFileRow("a.txt"), true);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt"}));

    // Selecting a row re-applies its check state: nothing changes.
    Select({"b.txt"});
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt"}));

    Select({"a.txt", "b.txt"});
    wxCommandEvent exclude(wxEVT_MENU, ide::ID_EXCLUDED_FROM_BUILD);
    m_list->GetEventHandler()->ProcessEvent(exclude);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt", "|b.txt"}));
    EXPECT_TRUE(Checked("b.txt"));

    m_tree->SelectItem(Child(m_tree->m_hRootItem, "img"));
    Select({"c.gif"});
    m_list->SetSelectionExcluded(true);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt", "|b.txt", "/img|c.gif"}));

    wxCommandEvent include(wxEVT_MENU, ide::ID_DONT_EXCLUDED_FROM_BUILD);
    m_list->GetEventHandler()->ProcessEvent(include);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt", "|b.txt"}));
    EXPECT_FALSE(Checked("c.gif"));

    // With nothing selected the command changes nothing.
    Select({});
    m_list->SetSelectionExcluded(false);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt", "|b.txt"}));
}

// Names are bytes and need not be UTF-8: such files and folders are
// excluded and taken back by their exact names, without a word about
// control characters; the panes show them with replacement characters,
// which GTK can draw.
TEST_F(ProjectPanesTest, NamesThatAreNotUtf8AreExcludedByTheirExactBytes)
{
    const std::string site = platform::ToPathBytes(m_strSite);
    ASSERT_EQ(mkdir((site + "/d\xff").c_str(), 0700), 0);
    for (const char* name : {"/caf\xe9.php", "/plain.txt", "/d\xff/x.dat"})
        std::ofstream(site + name) << "x";
    const wxString cafe = platform::FromPathBytes(std::string("caf\xe9.php"));
    const wxString folder = platform::FromPathBytes(std::string("d\xff"));
    MessageBoxRecorder boxes;
    std::vector<wxString>& messages = boxes.m_texts;
    CFileListView* view = OpenExcludedFilesView();
    ASSERT_NE(view, nullptr);

    m_tree->FillProjectTree();
    const long row = m_list->FindFileRow(cafe);
    ASSERT_NE(row, -1);
    EXPECT_EQ(m_list->GetItemText(row), platform::DisplayText(cafe));
    m_list->CheckItem(row, true);
    const wxTreeItemId item = Child(m_tree->m_hRootItem, platform::DisplayText(folder));
    ASSERT_TRUE(item.IsOk());
    m_tree->SelectItem(item);
    ASSERT_EQ(m_list->m_strShownFolder, m_strSite + "/" + folder);
    Select({"x.dat"});
    m_list->SetSelectionExcluded(true);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|" + cafe, "/" + folder + "|x.dat"}));
    EXPECT_TRUE(m_pProject->IsExcludedFile(m_strSite, cafe));
    EXPECT_EQ(view->m_pList->GetItemCount(), 2);
    EXPECT_EQ(view->m_pList->GetItemText(0, 0), platform::DisplayText(cafe));
    EXPECT_EQ(view->m_pList->GetItemText(1, 1), platform::DisplayText(m_strSite + "/" + folder));
    EXPECT_TRUE(messages.empty()) << messages.front();

    for (long row = 0; row < view->m_pList->GetItemCount(); ++row)
        view->m_pList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxCommandEvent include(wxEVT_MENU, ide::ID_DONT_EXCLUDED_VIEW);
    view->OnIncludeInBuild(include);
    EXPECT_TRUE(Excluded().empty());
    EXPECT_FALSE(Checked("x.dat"));
    EXPECT_EQ(view->m_pList->GetItemCount(), 0);
}

// Entries that are not regular files (a named pipe, a dangling link, a
// link to a device) are listed, but neither a check box nor the command
// excludes one without saying what it is: it stays unchecked and in the
// build's hands, which name it in their list.
TEST_F(ProjectPanesTest, EntriesThatAreNotRegularFilesAreNotExcludedWithoutAWord)
{
    MakeFile("a.txt");
    MakeFile("img/c.gif");
    const std::string site = platform::ToPathBytes(m_strSite);
    ASSERT_EQ(mkfifo((site + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink((site + "/missing").c_str(), (site + "/gallery").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (site + "/null").c_str()), 0);
    MessageBoxRecorder boxes;
    std::vector<wxString>& messages = boxes.m_texts;
    m_tree->FillProjectTree();
    ASSERT_EQ(Rows(), (std::set<wxString>{"a.txt", "pipe", "gallery", "null"}));

    m_list->CheckItem(m_list->FindFileRow("pipe"), true);
    EXPECT_TRUE(Excluded().empty());
    EXPECT_FALSE(Checked("pipe"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].StartsWith("\"" + m_strSite + "/pipe\" is a named pipe, not a regular file"))
        << messages[0];

    messages.clear();
    Select({"a.txt", "gallery", "null"});
    m_list->SetSelectionExcluded(true);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt"}));
    EXPECT_FALSE(Checked("gallery"));
    EXPECT_FALSE(Checked("null"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].Find("\"" + m_strSite + "/gallery\" is a link to nothing"), wxNOT_FOUND)
        << messages[0];
    EXPECT_NE(messages[0].Find("\"" + m_strSite + "/null\" is a link to a character device"), wxNOT_FOUND)
        << messages[0];
}

// A package that the site reaches through a link, as a Composer path
// repository links it into vendor/: the panes show it as the folder it leads
// to, and a file ticked there is excluded under the folder path the build's
// walk of the site asks about.
TEST_F(ProjectPanesTest, ALinkedFolderIsShownAsItsFolderAndItsFilesAreExcludedAsTheBuildWalksThem)
{
    const std::string outside = m_temp / "pkg";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((outside + "/src").c_str(), 0700), 0);
    std::ofstream(outside + "/util.php") << "x";
    std::ofstream(outside + "/src/deep.php") << "x";
    MakeFile("vendor/autoload.php");
    ASSERT_EQ(symlink("../../pkg", (platform::ToPathBytes(m_strSite) + "/vendor/pkg").c_str()), 0);
    MessageBoxRecorder boxes;
    std::vector<wxString>& messages = boxes.m_texts;

    m_tree->FillProjectTree();
    const wxTreeItemId vendor = Child(m_tree->m_hRootItem, "vendor");
    ASSERT_EQ(ChildTexts(vendor), (std::set<wxString>{"pkg"}));
    const wxTreeItemId pkg = Child(vendor, "pkg");
    EXPECT_EQ(ChildTexts(pkg), (std::set<wxString>{"src"}));
    m_tree->SelectItem(vendor);
    EXPECT_EQ(Rows(), (std::set<wxString>{"autoload.php"}));

    m_tree->SelectItem(pkg);
    EXPECT_EQ(m_list->m_strShownFolder, m_strSite + "/vendor/pkg");
    ASSERT_EQ(Rows(), (std::set<wxString>{"util.php"}));
    m_list->CheckItem(m_list->FindFileRow("util.php"), true);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Excluded(), (std::set<wxString>{"/vendor/pkg|util.php"}));

    // The build's walk of the same site leaves that file out of the packed
    // files and packs the rest of the package.
    SiteFolder walked;
    walked.path = m_strSite;
    ReadSiteFolder(
        walked,
        [this](const wxString& folder, const wxString& name) {
            return !m_pProject->IsExcludedFile(folder, name);
        },
        wxString());
    ASSERT_EQ(walked.folders.size(), 1u);
    ASSERT_EQ(walked.folders[0].folders.size(), 1u);
    const SiteFolder& packed = walked.folders[0].folders[0];
    EXPECT_EQ(packed.path, m_strSite + "/vendor/pkg");
    std::set<wxString> items;
    for (const SiteFolder::Item& item : packed.items)
        items.insert(item.name);
    EXPECT_EQ(items, (std::set<wxString>{"src"}));
}

// Links that lead back to a folder they lie in, directly or through a linked
// folder outside the site: the tree shows each, as the build names it when
// it fails, but does not enter it; the list shows none as a file.
TEST_F(ProjectPanesTest, ALinkThatLeadsBackIntoTheTreeIsShownButNotEntered)
{
    const std::string site = platform::ToPathBytes(m_strSite);
    const std::string outside = m_temp / "lib";
    MakeFile("index.php");
    MakeFile("a/page.php");
    MakeFolder("b");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    const struct
    {
        std::string link;
        std::string target;
    } links[] = {
        {site + "/a/up", ".."},   {site + "/a/self", "."},   {site + "/b/up", "../"},
        {site + "/lib", outside}, {outside + "/site", site},
    };
    for (const auto& link : links)
        ASSERT_EQ(symlink(link.target.c_str(), link.link.c_str()), 0) << link.link;

    m_tree->FillProjectTree();
    const wxTreeItemId root = m_tree->m_hRootItem;
    EXPECT_EQ(ChildTexts(root), (std::set<wxString>{"a", "b", "lib"}));
    const wxTreeItemId a = Child(root, "a");
    EXPECT_EQ(ChildTexts(a), (std::set<wxString>{"self", "up"}));
    const wxTreeItemId lib = Child(root, "lib");
    EXPECT_EQ(ChildTexts(lib), (std::set<wxString>{"site"}));
    for (const wxTreeItemId& loop :
         {Child(a, "up"), Child(a, "self"), Child(Child(root, "b"), "up"), Child(lib, "site")}) {
        ASSERT_TRUE(loop.IsOk());
        EXPECT_EQ(m_tree->GetChildrenCount(loop), 0u) << m_tree->GetItemPath(loop);
    }
    m_tree->SelectItem(a);
    EXPECT_EQ(Rows(), (std::set<wxString>{"page.php"}));
}

TEST_F(ProjectPanesTest, AListBeingDestroyedLeavesTheProjectAlone)
{
    // A list with the focus and a selected, checked row: destroying it makes
    // the control report focus and selection changes while the list is half
    // destroyed, which must not reach the project.
    MakeFile("a.txt");
    MakeFile("b.txt");
    m_pProject->AddExcludedFile(m_strSite, "a.txt");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
    auto* list = new CProjectList;
    ASSERT_TRUE(list->Create(frame));
    frame->Show();
    list->ShowFolder(m_strSite);
    const long row = list->FindFileRow("a.txt");
    ASSERT_TRUE(list->IsItemChecked(row));
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->SetFocus();
    Pump();
    frame->Destroy();
    Pump();
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|a.txt"}));
}

TEST_F(ProjectPanesTest, TheExcludedFilesViewFollowsEveryChangeAndIncludesBack)
{
    MakeFile("a.txt");
    MakeFile("b.txt");
    MakeFile("img/c.gif");
    m_pProject->AddExcludedFile(m_strSite + "/img", "c.gif");
    CFileListView* view = OpenExcludedFilesView();
    ASSERT_NE(view, nullptr);
    const auto viewRows = [view] {
        std::set<wxString> rows;
        for (long row = 0; row < view->m_pList->GetItemCount(); ++row)
            rows.insert(view->m_pList->GetItemText(row, 0) + "|" + view->m_pList->GetItemText(row, 1));
        return rows;
    };
    EXPECT_EQ(viewRows(), (std::set<wxString>{"c.gif|" + m_strSite + "/img"}));

    m_tree->FillProjectTree();
    m_list->CheckItem(m_list->FindFileRow("a.txt"), true);
    m_list->CheckItem(m_list->FindFileRow("b.txt"), true);
    EXPECT_EQ(viewRows(), (std::set<wxString>{"c.gif|" + m_strSite + "/img", "a.txt|" + m_strSite,
                                              "b.txt|" + m_strSite}));

    // Including a file of the shown folder and one of another folder: both
    // leave the project and the view, the pane's check box is cleared, the
    // unselected row stays.
    for (long row = 0; row < view->m_pList->GetItemCount(); ++row) {
        const wxString name = view->m_pList->GetItemText(row, 0);
        view->m_pList->SetItemState(row, name == "b.txt" ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    wxCommandEvent include(wxEVT_MENU, ide::ID_DONT_EXCLUDED_VIEW);
    view->OnIncludeInBuild(include);
    EXPECT_EQ(viewRows(), (std::set<wxString>{"b.txt|" + m_strSite}));
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|b.txt"}));
    EXPECT_FALSE(Checked("a.txt"));
    EXPECT_TRUE(Checked("b.txt"));

    // With no row selected the command does nothing.
    view->m_pList->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    view->OnIncludeInBuild(include);
    EXPECT_EQ(Excluded(), (std::set<wxString>{"|b.txt"}));
}

TEST_F(ProjectPanesTest, ActivatingARowOpensItsFile)
{
    TestApp().m_pHexTemplate =
        new CSiteFileTemplate(m_pDocManager, CLASSINFO(CHexDocument), CLASSINFO(CHexView));
    // A file with a zero byte opens in the hex viewer.
    MakeFolder("img");
    const char bytes[] = {1, 0, 2};
    wxFFile(m_strSite + "/img/data.bin", "wb").Write(bytes, sizeof bytes);
    m_tree->FillProjectTree();
    m_tree->SelectItem(Child(m_tree->m_hRootItem, "img"));
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, m_list->GetId());
    activate.m_itemIndex = m_list->FindFileRow("data.bin");
    activate.SetEventObject(m_list);
    m_list->GetEventHandler()->ProcessEvent(activate);
    Pump();
    std::vector<wxString> opened;
    for (wxDocument* doc : m_pDocManager->GetDocumentsVector())
        opened.push_back(doc->GetFilename());
    EXPECT_EQ(opened, std::vector<wxString>{m_strSite + "/img/data.bin"});
    m_pDocManager->CloseDocuments(true);
    TestApp().m_pHexTemplate = nullptr;
}

TEST_F(ProjectPanesTest, OnlyADoubleClickOnARowsIconOrNameOpensIt)
{
    MakeFile("index.php");
    m_tree->FillProjectTree();
    wxRect row;
    ASSERT_TRUE(m_list->GetItemRect(0, row));
    const int middle = row.y + row.height / 2;
    EXPECT_FALSE(m_list->IsOpeningHit(0, wxPoint(row.x + 8, middle))) << "check box";
    EXPECT_TRUE(m_list->IsOpeningHit(0, wxPoint(row.x + 60, middle))) << "name";
    EXPECT_FALSE(m_list->IsOpeningHit(0, wxPoint(row.x + 60, row.GetBottom() + 20))) << "below the rows";
    EXPECT_FALSE(m_list->IsOpeningHit(0, wxPoint(row.GetRight() + 5, middle))) << "beside the row";
}

} // namespace
