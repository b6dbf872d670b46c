/*
 * Entry point: parses the arguments, starts the server, optionally announces it over DNS-SD, then
 * runs the event loop until an interrupt quits it. Help and version exit with 0, bad arguments
 * with 2, and a server or publisher that cannot start with 1.
 */
#include "phoneoptions.h"
#include "phoneserver.h"
#include "servicepublisher.h"

#include "common/interruptwatch.h"
#include "transport/wifitransport.h"

#include <QCoreApplication>

#include <csignal>
#include <memory>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A client that goes away mid-answer must not kill the server.
    std::signal(SIGPIPE, SIG_IGN);

    phone::PhoneOptions options;
    QString message;
    // mid(1) drops the program name, so parse sees only the flags.
    switch (phone::PhoneOptions::parse(app.arguments().mid(1), &options, &message)) {
    case phone::PhoneOptions::Outcome::help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case phone::PhoneOptions::Outcome::error:
        std::fputs(("zorvane-phone: " + message).toLocal8Bit().constData(), stderr);
        return 2;
    case phone::PhoneOptions::Outcome::run:
        break;
    }

    phone::PhoneServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "zorvane-phone: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::unique_ptr<phone::ServicePublisher> publisher;
    if (!options.publishName.isEmpty()) {
        // Created only after the server has started, because the announcement needs the port
        // actually bound, which may have been picked freely when the port is 0.
        publisher = std::make_unique<phone::ServicePublisher>(options.publishName, WiFiTransport::serviceType(),
                                                              server.listeningPort());
        if (!publisher->start(&error)) {
            std::fprintf(stderr, "zorvane-phone: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    // Ended by SIGTERM or Ctrl+C, the server still closes down in order: an upload under way
    // leaves no temporary file behind.
    InterruptWatch interrupts;
    QObject::connect(&interrupts, &InterruptWatch::interrupted, &app, &QCoreApplication::quit);
    // Printed only once serving and publishing are both up, and flushed at once so a process
    // watching stdout can connect as soon as it reads the line.
    std::printf("listening on %s\n", server.listeningAddress().toLocal8Bit().constData());
    std::fflush(stdout);
    return app.exec();
}
