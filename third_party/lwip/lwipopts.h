/*
 * lwIP's options for the tunnel helper: one interface, point to point on a TUN device whose
 * other end is this computer's own kernel, TCP over IPv4 and IPv6 and nothing else (the helper
 * answers DNS itself and drops other datagrams before they reach the stack). lwIP runs its own
 * thread and every use of it holds its core lock.
 */
#ifndef VANTLE_LWIPOPTS_H
#define VANTLE_LWIPOPTS_H

/* An OS is present: lwIP's thread, its timers, the core lock. */
#define NO_SYS 0
#define LWIP_TCPIP_CORE_LOCKING 1
#define LWIP_TCPIP_CORE_LOCKING_INPUT 0
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0
#define LWIP_NETIF_API 0

/* Memory from the C library's allocator; how much the helper lets each flow hold is bounded by
   the windows and queues below and by the helper itself. */
#define MEM_LIBC_MALLOC 1
#define MEMP_MEM_MALLOC 1
#define MEM_USE_POOLS 0
#if defined __LP64__
#define MEM_ALIGNMENT 8
#else
#define MEM_ALIGNMENT 4
#endif

/* What the stack speaks. */
#define LWIP_IPV4 1
#define LWIP_IPV6 1
#define LWIP_TCP 1
#define LWIP_UDP 0
#define LWIP_RAW 0
#define LWIP_ICMP 0
#define LWIP_ICMP6 1
#define LWIP_ARP 0
#define LWIP_ETHERNET 0
#define LWIP_IGMP 0
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_DNS 0
#define LWIP_IPV6_MLD 0
#define LWIP_IPV6_AUTOCONFIG 0
#define LWIP_IPV6_SEND_ROUTER_SOLICIT 0
#define LWIP_IPV6_DUP_DETECT_ATTEMPTS 0
#define LWIP_IPV6_DHCP6 0
#define LWIP_NETIF_LOOPBACK 0
#define LWIP_HAVE_LOOPIF 0
#define LWIP_STATS 0
#define LWIP_STATS_DISPLAY 0

/* No fragments: the interface's MTU holds the largest packet, and the helper drops fragments
   from the device before they reach the stack. */
#define IP_REASSEMBLY 0
#define IP_FRAG 0
#define LWIP_IPV6_REASS 0
#define LWIP_IPV6_FRAG 0

/* Checksums, chosen per interface (the helper's interface on the TUN device turns the checks
   off: its packets come from this computer's own kernel, which has checked or made them; and it
   makes none of its own for TCP when the device's offloads finish them). Any other interface
   keeps lwIP's checks. What lwIP still sums, it sums 32 bits at a time. */
#define LWIP_CHECKSUM_CTRL_PER_NETIF 1
#define CHECKSUM_GEN_IP 1
#define CHECKSUM_GEN_TCP 1
#define CHECKSUM_GEN_ICMP6 1
#define CHECKSUM_CHECK_IP 1
#define CHECKSUM_CHECK_TCP 1
#define CHECKSUM_CHECK_ICMP6 1
#define LWIP_CHECKSUM_ON_COPY 0
#define LWIP_CHKSUM_ALGORITHM 3

/* TCP for fast local flows: segments as large as the interface takes (the helper raises a flow's
   segment size past the kernel's own once the device's offloads cut them), a window of 256 KiB
   (scaled) and as much again to send. */
#define TCP_MSS 60000
#define LWIP_WND_SCALE 1
#define TCP_RCV_SCALE 3
#define TCP_WND (256 * 1024)
#define TCP_SND_BUF (256 * 1024)
#define TCP_SND_QUEUELEN 256
#define TCP_SNDLOWAT (TCP_SND_BUF / 2)
#define TCP_SNDQUEUELOWAT (TCP_SND_QUEUELEN / 2)
#define TCP_OVERSIZE TCP_MSS
#define LWIP_NETIF_TX_SINGLE_PBUF 0
#define TCP_QUEUE_OOSEQ 1
#define LWIP_TCP_SACK_OUT 0
#define LWIP_TCP_TIMESTAMPS 0
#define TCP_LISTEN_BACKLOG 0
#define LWIP_TCP_KEEPALIVE 0
#define LWIP_RANDOMIZE_INITIAL_LOCAL_PORTS 1
#define LWIP_CALLBACK_API 1
/* lwIP's own checks of these sizes include one for the 16-bit send buffer of a stack without
   window scaling (no more than a quarter of 64 KiB per segment): with scaling its send buffer
   counts in 32 bits, so the checks that hold here are made here instead. */
#define LWIP_DISABLE_TCP_SANITY_CHECKS 1
#if TCP_SND_BUF < 2 * TCP_MSS || TCP_SND_QUEUELEN < 2 * (TCP_SND_BUF / TCP_MSS) || TCP_SNDLOWAT >= TCP_SND_BUF || \
    TCP_SNDQUEUELOWAT >= TCP_SND_QUEUELEN || TCP_WND < TCP_MSS || TCP_MSS > 0xffff - 40 - 60
#error "lwIP's TCP sizes do not fit together"
#endif

/* A bad packet is dropped where lwIP finds it wrong, never a reason to stop the program. */
#define LWIP_NOASSERT_ON_ERROR 1

/* The port's core lock and its checks (port/sys_arch.c). */
#ifdef __cplusplus
extern "C" {
#endif
void sys_check_core_locking(void);
void sys_mark_tcpip_thread(void);
void sys_lock_tcpip_core(void);
void sys_unlock_tcpip_core(void);
#ifdef __cplusplus
}
#endif
#define LWIP_ASSERT_CORE_LOCKED() sys_check_core_locking()
#define LWIP_MARK_TCPIP_THREAD() sys_mark_tcpip_thread()
#define LOCK_TCPIP_CORE() sys_lock_tcpip_core()
#define UNLOCK_TCPIP_CORE() sys_unlock_tcpip_core()

#endif /* VANTLE_LWIPOPTS_H */
