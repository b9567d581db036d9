// The Open dialog as the viewer shows it, on the real Qt widgets offscreen:
// "All pictures" listed first and chosen, every usual extension matched in
// either case, an empty name box, the indexes of the format filters kept
// whatever the order shown, and every column of the file list in view.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <set>

#include "formats/registry.h"
#include "platform/services.h"
#include "qt_support.h"

using namespace plat;
using namespace orvik_qt_test;

namespace {

class QtFileDialogTest : public QtTest {};

// The names the dialog's list shows in its directory.
std::set<std::string> Listed(QFileDialog* d) {
    std::set<std::string> names;
    auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = d->findChild<QFileSystemModel*>();
    if (!view || !model) return names;
    QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i)
        names.insert(view->model()->index(i, 0, root).data().toString().toStdString());
    return names;
}

}  // namespace

TEST_F(QtFileDialogTest, OpenListsAllPicturesFirstInEitherCaseAndShowsEveryColumn) {
    char pattern[] = "/tmp/orvik-qt-open-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    for (const char* name : {"A.JPG", "b.jpeg", "c.Dib", "d.vst", "notes.txt"}) std::ofstream(dir + "/" + name) << "x";

    FileDialogRequest r;
    r.Title = "Open File";
    r.Filters = OpenFilters();
    r.FilterIndex = OpenFilterAllPictures;
    r.ShownFirst = OpenFiltersShownFirst;
    r.InitialDir = dir;
    r.FileMustExist = true;
    bool checked = false;
    // The script waits for the dialog and lets Qt work while it looks (the
    // list is filled by a thread), so its timer lives as long as the test.
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        probe.stop();
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        QStringList filters = d->nameFilters();
        ASSERT_EQ(filters.size(), 12);
        EXPECT_EQ(filters[0], QStringLiteral("All pictures (*.jpg *.jpeg *.jpe *.jfif *.bmp *.dib *.gif *.tga *.icb "
                                             "*.vda *.vst *.png *.webp *.tif *.tiff *.heic *.heif *.avif *.jxl)"));
        EXPECT_EQ(filters[1], QStringLiteral("JPEG (*.jpg *.jpeg *.jpe *.jfif)"));
        EXPECT_EQ(filters[11], QStringLiteral("All files (*)"));
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), 0);
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text().isEmpty());

        const std::set<std::string> pictures = {"A.JPG", "b.jpeg", "c.Dib", "d.vst"};
        EXPECT_TRUE(ProcessUntil([&] { return Listed(d) == pictures; })) << Listed(d).size();
        combo->setCurrentIndex(1);   // JPEG
        combo->activated(1);
        EXPECT_TRUE(ProcessUntil([&] { return Listed(d) == std::set<std::string>{"A.JPG", "b.jpeg"}; }));
        combo->setCurrentIndex(11);   // All files
        combo->activated(11);
        EXPECT_TRUE(ProcessUntil([&] { return Listed(d).count("notes.txt") == 1; }));

        // Every column, the date's too, is within the list's view.
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        ProcessQt();
        QHeaderView* header = view->header();
        EXPECT_GE(header->count(), 4);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i), view->viewport()->width())
                << header->model()->headerData(i, Qt::Horizontal).toString().toStdString();
            // Neither the column's title nor the text it shows is cut short.
            int text = 0;
            QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                text = std::max(text, view->fontMetrics().horizontalAdvance(
                                          view->model()->index(row, i, root).data().toString()));
            EXPECT_GE(header->sectionSize(i), std::max(header->sectionSizeHint(i), text)) << i;
        }
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());

        combo->setCurrentIndex(1);
        combo->activated(1);
        name->setText(QStringLiteral("A.JPG"));
        checked = true;
        static_cast<QDialog*>(d)->accept();
    });
    probe.start();
    // Should the script stop half-way, the dialog is cancelled all the same.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    guard.start(20000);
    ASSERT_TRUE(GetOpenFileName(r));
    EXPECT_TRUE(checked);
    EXPECT_EQ(std::filesystem::path(r.FileName).filename(), "A.JPG");
    EXPECT_EQ(r.FilterIndex, FormatJpeg);   // shown second, still index 1
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
