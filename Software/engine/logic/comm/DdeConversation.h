#pragma once
// A client conversation as the open interface uses it: to the registered outside application and
// to the debug viewer. The transport is the platform's DDE layer; the hub sees only these calls.

#include <QString>

#include <functional>
#include <memory>

class TDdeConversation {
public:
    virtual ~TDdeConversation() = default;
    // Points the conversation at a service and topic (closing it first when open).
    virtual void SetLink(const QString &service, const QString &topic) = 0;
    virtual bool OpenLink() = 0;
    virtual void CloseLink() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool PokeData(const QString &item, const QString &text) = 0;
    // Raised when the other side ends the conversation.
    std::function<void()> OnClose;
};

class TDdeClientConv;

// The conversation on the platform's DDE layer, opened by hand as the hub's components are.
class TDdeClientConversation : public TDdeConversation {
public:
    TDdeClientConversation();
    ~TDdeClientConversation() override;
    void SetLink(const QString &service, const QString &topic) override;
    bool OpenLink() override;
    void CloseLink() override;
    bool IsOpen() const override;
    bool PokeData(const QString &item, const QString &text) override;

private:
    std::unique_ptr<TDdeClientConv> m_conv;
};
