// corvane-drive-sim: a simulated drive on a pseudo-terminal and on a loopback TCP port.
// Prints "pty <path>" (and "tcp 127.0.0.1:<port>", "can <bus>") and answers until it is
// interrupted. The drive holds plausible parameters, moving monitor values, some inputs and outputs
// on, and a scope; with --can its CANopen node sits on a virtualcan bus.
#include "canopennode.h"
#include "demodrive.h"
#include "drivesim.h"
#include "tcpdrive.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    int station = 1;
    int tcpPort = 5020;
    QString canBus;
    int canNode = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--station") == 0 && i + 1 < argc) {
            station = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--tcp-port") == 0 && i + 1 < argc) {
            tcpPort = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--can") == 0 && i + 1 < argc) {
            canBus = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--can-node") == 0 && i + 1 < argc) {
            canNode = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: corvane-drive-sim [--station N] [--tcp-port N (0: none)]\n"
                        "                         [--can tcp://127.0.0.1:35468/can0 [--can-node N]]\n"
                        "  --can: a CANopen node on that virtualcan bus (node 1 unless --can-node)\n");
            return 0;
        } else {
            std::fprintf(stderr, "corvane-drive-sim: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (station < 1 || station > 247) {
        std::fprintf(stderr, "corvane-drive-sim: station must be 1..247\n");
        return 2;
    }
    if (tcpPort < 0 || tcpPort > 65535) {
        std::fprintf(stderr, "corvane-drive-sim: TCP port must be 0..65535\n");
        return 2;
    }
    if (canNode < 1 || canNode > 127) {
        std::fprintf(stderr, "corvane-drive-sim: CAN node must be 1..127\n");
        return 2;
    }
    // The CAN bus plugins need the application object; its event loop is not used.
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    sim::DriveSim drive(static_cast<uint8_t>(station));
    if (!drive.Start()) {
        std::perror("corvane-drive-sim: openpty");
        return 1;
    }
    sim::DemoDrive demo(drive);
    sim::TcpDriveSim tcp;
    if (tcpPort != 0 && !tcp.Start(static_cast<uint16_t>(tcpPort)))
        std::fprintf(stderr, "corvane-drive-sim: cannot listen on 127.0.0.1:%d\n", tcpPort);
    std::printf("pty %s\nstation %d\n", drive.SlavePath().c_str(), station);
    if (tcp.Port() != 0)
        std::printf("tcp 127.0.0.1:%u\n", unsigned{tcp.Port()});
    std::unique_ptr<sim::CanOpenNode> can;
    if (!canBus.isEmpty()) {
        sim::CanOpenNode::Options options;
        options.interface = canBus;
        options.nodeId = static_cast<uint8_t>(canNode);
        can = std::make_unique<sim::CanOpenNode>(options);
        QString error;
        if (can->Start(&error))
            std::printf("can %s node %d\n", qPrintable(canBus), canNode);
        else
            std::fprintf(stderr, "corvane-drive-sim: CAN bus %s: %s\n", qPrintable(canBus), qPrintable(error));
    }
    std::fflush(stdout);
    while (!g_stop)
        pause();
    can.reset();
    tcp.Stop();
    drive.Stop();
    return 0;
}
