// Driving modal windows from a test: act on a dialog once its modal loop runs, and answer the
// program's message boxes through its message function.
#pragma once

#include "services/qt/MessageBox.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

// Runs Action on the modal window once it is up.
inline void WhenModalShown(std::function<void(QWidget*)> Action)
{
    QTimer::singleShot(0, [Action] {
        QWidget* modal = nullptr;
        if (!QTest::qWaitFor([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000))
            ADD_FAILURE() << "no modal window came up";
        Action(modal); // with none, the action's checks fail and the test hangs no longer than this
    });
}

// Acts on the modal window called Name as soon as it is up (and, when given, When holds), from a
// timer that never waits: the window may come while the program below it is still working. The
// timer goes with Owner at the latest.
inline void WhenUp(QObject* Owner, const QString& Name, std::function<void(QWidget*)> Action,
                   std::function<bool(QWidget*)> When = {})
{
    auto* timer = new QTimer(Owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Name, Action, When] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != Name || (When && !When(modal)))
            return;
        timer->stop();
        timer->deleteLater();
        Action(modal);
    });
    timer->start();
}

// Records every message box and answers it: with the next planned answer, else with its
// default button (OK when it has none). OnMessage, when set, runs at each box (for looking at
// the dialog behind it at that moment).
class TMessageRecorder {
public:
    TMessageRecorder()
    {
        FPrevious = SetMessageBoxHandler([this](const TMessageBoxRequest& r) {
            FRequests.push_back(r);
            if (FOnMessage)
                FOnMessage(r);
            if (!FAnswers.empty()) {
                const auto answer = FAnswers.front();
                FAnswers.pop_front();
                return answer;
            }
            return r.DefaultButton != QMessageBox::NoButton ? r.DefaultButton : QMessageBox::Ok;
        });
    }
    ~TMessageRecorder() { SetMessageBoxHandler(FPrevious); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    void Answer(QMessageBox::StandardButton Button) { FAnswers.push_back(Button); }
    void SetOnMessage(std::function<void(const TMessageBoxRequest&)> Proc) { FOnMessage = std::move(Proc); }
    const std::vector<TMessageBoxRequest>& Requests() const { return FRequests; }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& r : FRequests)
            texts << r.Text;
        return texts;
    }
    void Clear() { FRequests.clear(); }
    // Forgets the last box recorded.
    void DropLast() { FRequests.pop_back(); }

private:
    std::vector<TMessageBoxRequest> FRequests;
    std::deque<QMessageBox::StandardButton> FAnswers;
    std::function<void(const TMessageBoxRequest&)> FOnMessage;
    TMessageBoxHandler FPrevious;
};
