// Modal dialogs from templates: a QDialog whose widgets are made from the
// template's controls at their pixel rectangles. The class library keeps
// every control's state; a user's action goes to the dialog through the
// calls the tests use too (UserClick, UserSetText, UserScroll, UserSetFocus,
// UserPressEnter, UserPressEscape, UserMouse), so the dialog's own handlers
// run, and afterwards every widget is brought back in line with the state
// the handlers left. Changes the dialog's code makes at other times arrive
// through ControlChanged and ControlSurfaceChanged.
//
// Dialog pixels are logical pixels: dialogs scale with the desktop, only
// the picture keeps one device pixel per pixel.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include "platform/dialog.h"
#include "platform/qt/qt_internal.h"
#include "platform/window.h"

namespace plat {
namespace qtb {

namespace {

// A static's '&' marks the mnemonic of the control that follows it; a label
// with nothing to hand the focus to shows the text without it.
QString WithoutMnemonic(const std::string& text) {
    QString out;
    QString in = FromStd(text);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == u'&') {
            if (i + 1 < in.size() && in[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += in[i];
    }
    return out;
}

int ScrollCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

// Draws the control's surface once the dialog's code has drawn on it (the
// curve area); until then the widget draws itself.
void PaintSurface(QWidget* w, TControl* c, QPaintEvent* e) {
    QPainter p(w);
    const QRect r = e->rect();
    DrawSurfacePart(p, c->GetSurface(), Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, 1.0);
}

class StaticView : public QLabel {
public:
    StaticView(TControl* c, QWidget* parent) : QLabel(parent), control_(c) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        if (control_->HasSurface()) PaintSurface(this, control_, e);
        else QLabel::paintEvent(e);
    }

private:
    TControl* control_;
};

class FrameView : public QFrame {
public:
    FrameView(TControl* c, QWidget* parent) : QFrame(parent), control_(c) {
        // The window system's black frame: a one-pixel black outline.
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (control_->HasSurface()) PaintSurface(this, control_, e);
        else QFrame::paintEvent(e);
    }

private:
    TControl* control_;
};

}  // namespace

// What a title bar needs for the title: its text in a bold face of the
// application's font (as window managers draw titles), the window's icon
// and three buttons beside it, and their margins.
static int TitleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    constexpr int kIconButtonsAndMargins = 112;
    return QFontMetrics(font).horizontalAdvance(title) + kIconButtonsAndMargins;
}

class TemplateDialog : public QDialog {
public:
    TemplateDialog(TDialog& model, QWidget* parent) : QDialog(parent), model_(model) {
        setWindowTitle(FromStd(model.Caption));
        setFont(DialogFont(model));
        setMouseTracking(true);
        Rect r = model.PixelRect();
        // A window manager cuts a title wider than its bar short in the
        // middle ("Slides... ptions"): a dialog narrower than its title and
        // the title bar's buttons is made that wide, its controls centred.
        const int width = std::max(r.Width(), 1);
        const int wanted = std::max(width, TitleBarWidth(windowTitle()));
        offset_ = (wanted - width) / 2;
        setFixedSize(wanted, std::max(r.Height(), 1));
        Build();
        Sync();
        Place(parent);
    }

    // The dialog font's average character cell is what dialog units assume
    // (a quarter of its width, an eighth of its height). Desktop fonts run
    // wider than the one the templates were drawn for, and Qt's check marks
    // take more room: take the largest size whose cell fits the unit and at
    // which every text fits its control.
    static QFont DialogFont(TDialog& model) {
        QFont f = QApplication::font();
        QStyle* style = QApplication::style();
        const int checkRoom = style->pixelMetric(QStyle::PM_IndicatorWidth) +
                              style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        const int radioRoom = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                              style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        const int buttonRoom = 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
        auto fits = [&](const QFontMetrics& m) {
            if (m.averageCharWidth() > TDialog::kCharWidth || m.height() > TDialog::kCharHeight) return false;
            for (auto& c : model.Controls()) {
                const int w = c->Pixels.Width();
                const int width = m.horizontalAdvance(WithoutMnemonic(c->Text));
                switch (c->Kind()) {
                case ControlKind::CheckBox: if (width + checkRoom > w) return false; break;
                case ControlKind::RadioButton: if (width + radioRoom > w) return false; break;
                case ControlKind::Button:
                case ControlKind::DefButton: if (width + buttonRoom > w) return false; break;
                case ControlKind::GroupBox: if (width + 12 > w) return false; break;
                case ControlKind::Static:
                    // Text on one line must fit it; taller statics wrap.
                    if (c->Pixels.Height() < 2 * m.lineSpacing() && width > w) return false;
                    break;
                default: break;
                }
            }
            return true;
        };
        // Below 10 pixels text is hard to read: a text that does not fit
        // then is cut rather than the whole dialog made unreadable.
        int px = 16;
        for (; px > 10; --px) {
            f.setPixelSize(px);
            if (fits(QFontMetrics(f))) break;
        }
        f.setPixelSize(px);
        return f;
    }

    // The dialog's code changed a control outside a user's action.
    void SyncControl(TControl& c) {
        for (Entry& e : entries_)
            if (e.control == &c) SyncEntry(e);
        FollowFocus();
    }

    // The capture of the window system. A capture taken while a button is
    // held (the curve area's drawing) is Qt's own grab of the press, which
    // goes on delivering moves outside the dialog until the button comes
    // up, and which a pointer grab of our own would cut short on X11; one
    // taken with no button held needs the grab.
    void CaptureChanged(bool captured) {
        if (captured && !grabbed_ && isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton) {
            grabMouse();
            grabbed_ = true;
        } else if (!captured && grabbed_) {
            releaseMouse();
            grabbed_ = false;
        }
    }

    void SurfaceChanged(TControl& c, const Rect& r) {
        for (Entry& e : entries_)
            if (e.control == &c) e.widget->update(r.left, r.top, r.Width(), r.Height());
    }

protected:
    void reject() override { Act([this] { model_.UserPressEscape(); }); }
    void accept() override { Act([this] { model_.UserPressEnter(); }); }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        reject();
    }

    // Enter and Escape are the dialog's, whichever control has the focus.
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (e->modifiers() & ~Qt::KeypadModifier) break;
            Act([this] { model_.UserPressEnter(); });
            return;
        case Qt::Key_Escape:
            Act([this] { model_.UserPressEscape(); });
            return;
        default: break;
        }
        QDialog::keyPressEvent(e);
    }

    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        if (painted_) return;
        painted_ = true;
        // The dialog paints what it draws on its controls when it appears,
        // from inside the dialog's event loop, so that a handler that closes
        // the dialog there ends the loop.
        QMetaObject::invokeMethod(this, [this] {
            Act([this] {
                for (auto& c : model_.Controls())
                    if (c->HasInvalidRegion()) c->UpdateWindow();
                model_.HandleMessage(WM_PAINT, 0, 0);
            });
        }, Qt::QueuedConnection);
    }

    // Mouse messages come to the dialog itself: statics, frames and group
    // boxes let them through, as the window system's do.
    void mousePressEvent(QMouseEvent* e) override { Mouse(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, e); }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(WM_MOUSEMOVE, e); }

    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        if (e->type() == QEvent::FocusIn) {
            for (Entry& x : entries_)
                if (x.widget == w && x.control->Focusable())
                    Act([this, id = x.control->Id()] { model_.UserSetFocus(id); });
        } else if (auto* s = qobject_cast<QScrollBar*>(w)) {
            // Qt's scroll bars invert their keys so that Up on a vertical one
            // goes towards the top; on a horizontal one that inversion sends
            // Right towards the smaller end, against the bar's own arrows.
            if (e->type() == QEvent::KeyPress && s->orientation() == Qt::Horizontal) {
                int key = static_cast<QKeyEvent*>(e)->key();
                if (key == Qt::Key_Left || key == Qt::Key_Right) {
                    bool larger = (key == Qt::Key_Right) != s->isRightToLeft();
                    s->triggerAction(larger ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
                    return true;
                }
            }
            // A scroll action with the mouse ends when the button comes up.
            if (e->type() == QEvent::MouseButtonPress) {
                heldBar_ = s;
            } else if (e->type() == QEvent::MouseButtonRelease && heldBar_ == s) {
                heldBar_ = nullptr;
                if (!s->isSliderDown()) EndScroll(s);
            }
        }
        return false;
    }

private:
    struct Entry {
        TControl* control;
        QWidget* widget;
    };

    void Build() {
        std::vector<QWidget*> boxes;
        for (auto& c : model_.Controls()) {
            TControl* ctl = c.get();
            QWidget* w = Make(*ctl);
            const Rect& p = ctl->Pixels;
            w->setGeometry(p.left + offset_, p.top, std::max(p.Width(), 0), std::max(p.Height(), 0));
            w->installEventFilter(this);
            if (!ctl->Focusable()) {
                w->setAttribute(Qt::WA_TransparentForMouseEvents);
                w->setFocusPolicy(Qt::NoFocus);
            }
            ctl->NativeHandle = w;
            entries_.push_back({ctl, w});
            if (ctl->Kind() == ControlKind::GroupBox) boxes.push_back(w);
        }
        // Group boxes frame the controls inside them: keep them underneath.
        for (QWidget* w : boxes) w->lower();
        // A static's mnemonic hands the focus to the next control.
        for (size_t i = 0; i < entries_.size(); ++i) {
            auto* label = dynamic_cast<QLabel*>(entries_[i].widget);
            if (!label || !FromStd(entries_[i].control->Text).contains(u'&')) continue;
            for (size_t j = i + 1; j < entries_.size(); ++j)
                if (entries_[j].control->Focusable()) {
                    label->setBuddy(entries_[j].widget);
                    break;
                }
        }
    }

    QWidget* Make(TControl& c) {
        const int id = c.Id();
        switch (c.Kind()) {
        case ControlKind::Button:
        case ControlKind::DefButton: {
            auto* b = new QPushButton(this);
            // Enter is the dialog's (UserPressEnter decides which button);
            // a button never makes itself the default by taking the focus.
            b->setAutoDefault(false);
            b->setDefault(c.Kind() == ControlKind::DefButton);
            connect(b, &QPushButton::clicked, this, [this, id] { Act([this, id] { model_.UserClick(id); }); });
            return b;
        }
        case ControlKind::CheckBox: {
            auto* b = new QCheckBox(this);
            connect(b, &QCheckBox::clicked, this, [this, id] { Act([this, id] { model_.UserClick(id); }); });
            return b;
        }
        case ControlKind::RadioButton: {
            auto* b = new QRadioButton(this);
            // The dialog's handlers set the checks of a group.
            b->setAutoExclusive(false);
            connect(b, &QRadioButton::clicked, this, [this, id] { Act([this, id] { model_.UserClick(id); }); });
            return b;
        }
        case ControlKind::GroupBox: return new QGroupBox(this);
        case ControlKind::Edit: {
            auto* e = new QLineEdit(this);
            connect(e, &QLineEdit::textEdited, this, [this, id](const QString& t) {
                Act([this, id, t] { model_.UserSetText(id, ToStd(t)); });
            });
            return e;
        }
        case ControlKind::ScrollBarH:
        case ControlKind::ScrollBarV: {
            auto* s = new QScrollBar(c.Kind() == ControlKind::ScrollBarH ? Qt::Horizontal : Qt::Vertical, this);
            // A dialog's scroll bars are tab stops, worked with the arrow keys.
            s->setFocusPolicy(Qt::StrongFocus);
            connect(s, &QAbstractSlider::actionTriggered, this, [this, s, id](int action) {
                int code = ScrollCode(action);
                if (code < 0) return;
                int thumb = s->sliderPosition();
                // The dialog decides the new position; the bar shows it.
                s->setSliderPosition(s->value());
                Act([this, id, code, thumb] { model_.UserScroll(id, code, thumb); });
                // Keys and other single steps end at once; a held mouse
                // button ends its action when it comes up.
                if (code != SB_THUMBTRACK && heldBar_ != s) EndScroll(s);
            });
            connect(s, &QAbstractSlider::sliderReleased, this, [this, s, id] {
                int thumb = s->sliderPosition();
                Act([this, id, thumb] { model_.UserScroll(id, SB_THUMBPOSITION, thumb); });
                EndScroll(s);
            });
            return s;
        }
        case ControlKind::Frame: return new FrameView(&c, this);
        case ControlKind::Icon: {
            auto* l = new QLabel(this);
            if (const IconImage* icon = LoadIconResource(c.Text); icon && icon->Width > 0 && icon->Height > 0) {
                QImage img(reinterpret_cast<const uchar*>(icon->Pixels.data()), icon->Width, icon->Height,
                           qsizetype(icon->Width) * 4, QImage::Format_ARGB32);
                l->setPixmap(QPixmap::fromImage(img.copy()));
            }
            return l;
        }
        case ControlKind::Static:
        default: {
            auto* l = new StaticView(&c, this);
            l->setWordWrap(true);
            l->setTextFormat(Qt::PlainText);
            Qt::Alignment a = c.Template.Center ? Qt::AlignHCenter : c.Template.Right ? Qt::AlignRight : Qt::AlignLeft;
            l->setAlignment(a | Qt::AlignTop);
            return l;
        }
        }
    }

    void EndScroll(QScrollBar* s) {
        for (Entry& e : entries_)
            if (e.widget == s) Act([this, id = e.control->Id()] { model_.UserScroll(id, SB_ENDSCROLL, 0); });
    }

    void Mouse(uint32_t msg, QMouseEvent* e) {
        QPoint p = e->position().toPoint() - QPoint(offset_, 0);
        uint32_t keys = MouseKeys(e->buttons(), e->modifiers());
        Act([this, msg, p, keys] { model_.UserMouse(msg, Point{p.x(), p.y()}, keys); });
    }

    // Runs a user's action on the dialog, then shows the state it left and
    // closes the dialog if it was closed. Widgets brought in line during a
    // sync report no actions of their own.
    template <typename F>
    void Act(F action) {
        if (syncing_ || model_.Closed()) return;
        action();
        Sync();
        if (model_.Closed()) done(model_.Result());
    }

    void Sync() {
        for (Entry& e : entries_) SyncEntry(e);
        FollowFocus();
    }

    void FollowFocus() {
        if (syncing_ || model_.Closed() || !isVisible()) return;
        for (Entry& e : entries_)
            if (e.control->Id() == model_.FocusId() && e.control->Focusable() && !e.widget->hasFocus()) {
                syncing_ = true;
                e.widget->setFocus(Qt::OtherFocusReason);
                syncing_ = false;
                break;
            }
    }

    void SyncEntry(Entry& e) {
        if (syncing_) return;
        syncing_ = true;
        TControl& c = *e.control;
        QWidget* w = e.widget;
        w->setEnabled(c.Enabled);
        QString text = FromStd(c.Text);
        if (auto* b = dynamic_cast<QPushButton*>(w)) {
            if (b->text() != text) b->setText(text);
        } else if (auto* b = dynamic_cast<QCheckBox*>(w)) {
            if (b->text() != text) b->setText(text);
            b->setChecked(c.Check != BF_UNCHECKED);
        } else if (auto* b = dynamic_cast<QRadioButton*>(w)) {
            if (b->text() != text) b->setText(text);
            b->setChecked(c.Check != BF_UNCHECKED);
        } else if (auto* g = dynamic_cast<QGroupBox*>(w)) {
            if (g->title() != text) g->setTitle(text);
        } else if (auto* l = dynamic_cast<QLineEdit*>(w)) {
            // Only a change made by the program moves the caret.
            if (l->text() != text) l->setText(text);
        } else if (auto* s = dynamic_cast<QScrollBar*>(w)) {
            QSignalBlocker block(s);
            s->setRange(c.RangeMin, std::max(c.RangeMin, c.RangeMax));
            s->setSingleStep(std::max(c.LineMagnitude, 1));
            s->setPageStep(std::max(c.PageMagnitude, 1));
            s->setValue(c.Position);
            if (!s->isSliderDown()) s->setSliderPosition(c.Position);
        } else if (auto* l = dynamic_cast<StaticView*>(w)) {
            QString shown = l->buddy() ? text : WithoutMnemonic(c.Text);
            if (l->text() != shown) l->setText(shown);
        }
        syncing_ = false;
    }

    // Dialog templates place the dialog relative to its parent's client
    // area; keep it on the screen.
    void Place(QWidget* parent) {
        auto* native = dynamic_cast<NativeWindow*>(parent);
        if (!native) return;
        Rect t = model_.PixelRect();
        QPoint origin = native->Client()->mapToGlobal(QPoint(0, 0));
        QRect want(origin + QPoint(t.left, t.top), size());
        if (QScreen* s = native->screen()) {
            QRect avail = s->availableGeometry();
            want.moveLeft(std::clamp(want.left(), avail.left(), std::max(avail.left(), avail.right() - want.width())));
            want.moveTop(std::clamp(want.top(), avail.top(), std::max(avail.top(), avail.bottom() - want.height())));
        }
        move(want.topLeft());
    }

    TDialog& model_;
    std::vector<Entry> entries_;
    QScrollBar* heldBar_ = nullptr;
    int offset_ = 0;   // the controls' shift to the right, in a dialog widened for its title
    bool syncing_ = false;
    bool painted_ = false;
    bool grabbed_ = false;
};

void QtBackend::ControlChanged(TControl& c) {
    if (c.Dialog && c.Dialog->NativeHandle) static_cast<TemplateDialog*>(c.Dialog->NativeHandle)->SyncControl(c);
}

void QtBackend::ControlSurfaceChanged(TControl& c, const Rect& r) {
    if (c.Dialog && c.Dialog->NativeHandle) static_cast<TemplateDialog*>(c.Dialog->NativeHandle)->SurfaceChanged(c, r);
}

void QtBackend::DialogCaptureChanged(TDialog& d) {
    if (d.NativeHandle) static_cast<TemplateDialog*>(d.NativeHandle)->CaptureChanged(d.HasCapture());
}

int QtBackend::ExecDialog(TDialog& dialog) {
    TemplateDialog d(dialog, OwnerWidget(dialog.Parent()));
    dialog.NativeHandle = &d;
    if (!dialog.Closed()) d.exec();
    GiveKeyboardBack(d.parentWidget());
    dialog.NativeHandle = nullptr;
    for (auto& c : dialog.Controls()) c->NativeHandle = nullptr;
    if (!dialog.Closed()) dialog.CloseWindow(IDCANCEL);
    return dialog.Result();
}

}  // namespace qtb
}  // namespace plat
