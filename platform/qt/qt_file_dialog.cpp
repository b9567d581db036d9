// The common Open and Save As dialogs on QFileDialog (Qt's own widgets, so
// that every desktop shows the same dialog and the filter index is known):
// the title, the filter list with the 1-based index in and out (one filter
// may be listed first without changing the indexes), the initial
// directory, the name box (a bare pattern such as "*.jpg" filters the list
// when confirmed, as the window system's dialogs do), the overwrite prompt
// for Save, no default extension, and a size that shows every column of the
// file list.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>

#include "platform/qt/qt_internal.h"
#include "platform/services.h"

#include <algorithm>
#include <vector>

namespace plat {
namespace qtb {

namespace {

// "JPEG (*.jpg)" with the pattern "*.jpg;*.jpeg" becomes "JPEG (*.jpg *.jpeg)":
// Qt reads the patterns from the parentheses at the end, separated by blanks.
QString QtFilter(const FileFilter& f) {
    QString label = FromStd(f.Description).trimmed();
    if (label.endsWith(u')')) {
        qsizetype open = label.lastIndexOf(u'(');
        if (open > 0) label = label.left(open).trimmed();
    }
    // The file list matches names without regard to case, so a pattern
    // given in both cases is listed once.
    QStringList patterns;
    for (const QString& p : FromStd(f.Pattern).split(QRegularExpression(QStringLiteral("[;, ]+")), Qt::SkipEmptyParts))
        if (!patterns.contains(p, Qt::CaseInsensitive)) patterns << p;
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

bool IsPattern(const QString& name) { return name.contains(u'*') || name.contains(u'?'); }

class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        // In the Open dialog a pattern leaves the Open button disabled, so
        // Enter in the name box is the way to apply it.
        if (QLineEdit* name = NameBox())
            connect(name, &QLineEdit::returnPressed, this, [this] { ApplyPattern(); });
    }

    QLineEdit* NameBox() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    QComboBox* FilterBox() const { return findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); }
    QTreeView* DetailView() const { return findChild<QTreeView*>(QStringLiteral("treeView")); }

    // Wide enough for the name and every column after it (size, type,
    // date), within the screen.
    void SizeForColumns() {
        setViewMode(QFileDialog::Detail);
        QSize want(900, 540);
        if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            want = want.boundedTo(s->availableGeometry().size() * 9 / 10);
        resize(want.expandedTo(minimumSizeHint()));
        if (QTreeView* view = DetailView()) {
            QHeaderView* header = view->header();
            header->setStretchLastSection(false);
            // The other columns as wide as their contents ask, the name the rest.
            for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
    }

    // A pattern in the name box lists the files it matches instead of
    // naming a file. Returns false when the box holds no pattern.
    bool ApplyPattern() {
        QLineEdit* name = NameBox();
        if (!name || !IsPattern(name->text())) return false;
        if (auto* model = findChild<QFileSystemModel*>()) {
            model->setNameFilterDisables(false);
            model->setNameFilters(name->text().split(u' ', Qt::SkipEmptyParts));
        }
        return true;
    }

protected:
    void accept() override {
        if (ApplyPattern()) return;
        QFileDialog::accept();
    }
};

}  // namespace

bool QtBackend::FileDialog(FileDialogRequest& r) {
    FileChooser d(OwnerWidget(r.Owner), FromStd(r.Title));
    d.setAcceptMode(r.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(!r.Save && r.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    d.setOption(QFileDialog::DontConfirmOverwrite, !(r.Save && r.OverwritePrompt));
    d.setDefaultSuffix(QString());

    // The order shown: the filter to list first, then the others in the
    // order of their indexes.
    std::vector<int> order;
    const int count = int(r.Filters.size());
    if (r.ShownFirst >= 1 && r.ShownFirst <= count) order.push_back(r.ShownFirst - 1);
    for (int i = 0; i < count; ++i)
        if (order.empty() || i != order.front()) order.push_back(i);
    QStringList filters;
    for (int i : order) filters << QtFilter(r.Filters[size_t(i)]);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        int wanted = std::clamp(r.FilterIndex, 1, count) - 1;
        int index = int(std::find(order.begin(), order.end(), wanted) - order.begin());
        // Two filters may read alike (both BMP variants): choose by position.
        if (QComboBox* box = d.FilterBox()) {
            box->setCurrentIndex(index);
            d.selectNameFilter(filters[index]);
            box->setCurrentIndex(index);
        } else {
            d.selectNameFilter(filters[index]);
        }
    }
    if (!r.InitialDir.empty()) d.setDirectory(PathFromStd(r.InitialDir));
    if (!r.FileName.empty()) {
        QString name = PathFromStd(r.FileName);
        if (QLineEdit* box = d.NameBox(); box && (IsPattern(name) || !name.contains(u'/')))
            box->setText(name);
        else
            d.selectFile(name);
    }

    d.SizeForColumns();
    const int answer = d.exec();
    GiveKeyboardBack(d.parentWidget());
    if (answer != QDialog::Accepted) return false;
    const QStringList chosen = d.selectedFiles();
    if (chosen.isEmpty()) return false;
    r.FileName = PathToStd(chosen.first());
    if (!filters.isEmpty()) {
        int index = -1;
        if (QComboBox* box = d.FilterBox()) index = box->currentIndex();
        if (index < 0) index = int(filters.indexOf(d.selectedNameFilter()));
        if (index >= 0 && index < int(order.size())) r.FilterIndex = order[size_t(index)] + 1;
    }
    return true;
}

}  // namespace qtb
}  // namespace plat
