/*
 * Parses the command line, then builds and runs the server inside a Qt application. Help exits
 * with 0, a bad command line with 2, and a standard exception from building or running the server
 * with 1.
 */
#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sim/server/server_options.h"
#include "sim/server/unit_server.h"

using quillon::sim::server::CommandLine;

int main(int argc, char** argv) {
    const CommandLine line = quillon::sim::server::parse_command_line({argv + 1, argv + argc});
    if (line.outcome == CommandLine::Outcome::help) {
        std::cout << quillon::sim::server::usage_text();
        return 0;
    }
    if (line.outcome == CommandLine::Outcome::bad) {
        std::cerr << "quillon-unit-sim: " << line.error << "\n\n"
                  << quillon::sim::server::usage_text();
        return 2;
    }
    // Declared before the server, so it exists first and is destroyed last.
    QCoreApplication app(argc, argv);
    try {
        quillon::sim::server::UnitServer server(line.options);
        return server.run();
    } catch (const std::exception& failure) {
        std::cerr << "quillon-unit-sim: " << failure.what() << "\n";
        return 1;
    }
}
