// The desktop program's service to paired browsers while a box is open and unlocked: the socket,
// the messages and the windows that ask the user (pairing, a site's first request). Stopping it
// closes the socket and every connection and the windows still waiting; their requests are never
// answered (the browser's host says the program is unavailable).
#pragma once

#include "services/BrowserRequests.h"
#include "services/LinkService.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QDialog;
class TLinkSocketServer;

class TBrowserLink : public QObject, public TLinkAsker {
    Q_OBJECT
public:
    // OptionsFile keeps the key, the paired browsers and the site decisions. MayUseBox tells
    // whether the box may be read and written now (not in the middle of an import or a rebuild);
    // OnSaved follows every entry a browser saved.
    TBrowserLink(std::string OptionsFile, std::function<bool()> MayUseBox, TBrowserRequests::TOnSaved OnSaved,
                 QObject* Parent = nullptr);
    ~TBrowserLink() override;

    // Where the socket is made; the runtime folder of the open-file locks unless set (tests).
    void SetFolder(const std::string& Folder) { FFolder = Folder; }

    // Serves when Serve, else stops. False with the reason in Error when serving was asked for
    // and the socket could not be made. Raises nothing but memory exhaustion.
    bool SetServing(bool Serve, QString& Error);
    bool Serving() const;

    // The windows waiting for the user, for tests and pictures (null when none).
    QDialog* PairForm() const { return FPairForm; }
    QDialog* SiteForm() const;

    void AskPairing(const TPairRequest& Request, std::function<void(std::optional<std::string>)> Answer) override;
    void AskSite(const std::string& Site, const std::string& Browser, std::function<void(bool)> Answer) override;

private:
    void Stop();
    void ShowWindow(QDialog* Form);

    class TGatedRequests;
    std::string FOptionsFile;
    std::string FFolder;
    std::unique_ptr<TGatedRequests> FRequests;
    std::unique_ptr<TLinkService> FService;
    TLinkSocketServer* FServer = nullptr;
    QPointer<QDialog> FPairForm;
    std::vector<QPointer<QDialog>> FSiteForms;
};
