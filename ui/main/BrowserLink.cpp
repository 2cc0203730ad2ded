/*
 * Connects paired browsers to the open box. Each socket message goes to a TLinkService, which
 * answers from TGatedRequests and asks the user through this class's AskPairing and AskSite. Those
 * calls open non-modal dialogs, and the dialogs pass the user's decision to the Answer callbacks.
 * The gate refuses every request while MayUseBox returns false. Stopping drops the pending
 * answers, closes the socket, and closes every dialog still open.
 */
#include "ui/main/BrowserLink.h"

#include "app/AppObjects.h"
#include "boxdata/DbFileMgr.h"
#include "services/LinkJson.h"
#include "services/CaseFold.h"
#include "services/OpenFileLock.h"
#include "services/qt/LinkSocketServer.h"
#include "ui/dialogs/BrowserPairFrm.h"
#include "ui/dialogs/BrowserSiteFrm.h"
#include "ui/dialogs/DialogParts.h"

using nlohmann::json;

// The requests over the box, refused while the box may not be touched.
class TBrowserLink::TGatedRequests : public TLinkRequests {
public:
    TGatedRequests(std::function<bool()> MayUseBox, TBrowserRequests::TOnSaved OnSaved)
        : FMayUseBox(std::move(MayUseBox))
        , FRequests(DbFileMgr, std::move(OnSaved))
    {
    }
    json Answer(const json& Request) override
    {
        // An empty MayUseBox means the box is always usable. Otherwise a busy box returns an error
        // object and the request never reaches the box.
        if (FMayUseBox && !FMayUseBox())
            return json{{"error", "bad-request"}, {"message", "密码箱正忙，请稍后再试。"}};
        return FRequests.Answer(Request);
    }

private:
    std::function<bool()> FMayUseBox;
    TBrowserRequests FRequests;
};

TBrowserLink::TBrowserLink(std::string OptionsFile, std::function<bool()> MayUseBox,
                           TBrowserRequests::TOnSaved OnSaved, QObject* Parent)
    : QObject(Parent)
    , FOptionsFile(std::move(OptionsFile))
    , FRequests(std::make_unique<TGatedRequests>(std::move(MayUseBox), std::move(OnSaved)))
{
    // FService keeps a reference to *FRequests. FRequests is declared before FService, so it is
    // created earlier and destroyed later.
    FService = std::make_unique<TLinkService>(TLinkStore(FOptionsFile), *FRequests, *this);
    // Every received message goes to the service together with the callback that sends its reply.
    // The server is a child of this object.
    FServer = new TLinkSocketServer(
        [this](const std::string& Message, TLinkSocketServer::TReply Reply) { FService->Handle(Message, std::move(Reply)); },
        this);
}

TBrowserLink::~TBrowserLink()
{
    // The destructor stops first, so open dialogs close and pending answers are dropped while the
    // service still exists.
    Stop();
}

bool TBrowserLink::Serving() const
{
    return FServer->Listening();
}

bool TBrowserLink::SetServing(bool Serve, QString& Error)
{
    if (!Serve) {
        Stop();
        return true;
    }
    // A server that is already listening is left alone and no new socket is made.
    if (Serving())
        return true;
    // Without a folder set by SetFolder, the socket goes in the open-file lock folder.
    return FServer->Listen(FFolder.empty() ? OpenFileLockFolder() : FFolder, Error);
}

void TBrowserLink::Stop()
{
    // Answers still due go nowhere, then the windows that would give them close.
    FService->DropWaiting();
    FServer->Close();
    if (FPairForm)
        FPairForm->close();
    for (const QPointer<QDialog>& form : FSiteForms)
        if (form)
            form->close();
    // Dialogs already closed and deleted show up as null QPointers and are skipped.
    FSiteForms.clear();
}

QDialog* TBrowserLink::SiteForm() const
{
    // Returns the first site dialog that still exists, ignoring entries whose dialog has been
    // deleted.
    for (const QPointer<QDialog>& form : FSiteForms)
        if (form)
            return form;
    return nullptr;
}

void TBrowserLink::ShowWindow(QDialog* Form)
{
    // raise and activateWindow bring a dialog that is already open to the front and give it the
    // keyboard.
    Form->show();
    Form->raise();
    Form->activateWindow();
}

void TBrowserLink::AskPairing(const TPairRequest& Request, std::function<void(std::optional<std::string>)> Answer)
{
    const TLinkStore store(FOptionsFile);
    auto* form = new TBrowserPairForm(
        QString::fromStdString(Request.Browser), QString::fromStdString(Request.Code), std::move(Answer),
        [store, key = Request.ClientKey](const std::string& Name) {
            for (const TLinkClient& client : store.Clients())
                if (client.PublicKey != key && SameTextIgnoringCase(client.Name, Name))
                    return true;
            return false;
        },
        DialogOwner());
    FPairForm = form;
    ShowWindow(form);
}

void TBrowserLink::AskSite(const std::string& Site, const std::string& Browser, std::function<void(bool)> Answer)
{
    auto* form = new TBrowserSiteForm(QString::fromStdString(Site), QString::fromStdString(Browser), std::move(Answer),
                                      DialogOwner());
    // Null entries left by deleted dialogs are removed before the new one is added, so the list
    // only grows with dialogs that are still alive.
    FSiteForms.erase(std::remove(FSiteForms.begin(), FSiteForms.end(), nullptr), FSiteForms.end());
    FSiteForms.emplace_back(form);
    ShowWindow(form);
}
