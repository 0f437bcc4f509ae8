// The context rewrite that resumes a faulting thread in a call, and the
// entry the thread resumes at.
#include "platform/windows/resume.h"

#if !defined(__x86_64__)
#error "the resumed call is written for x86-64"
#endif

// The resumed entry. Its unwind data names a machine frame at the entry's
// stack pointer, which it fills first from R8 to R11 (the fault's
// instruction pointer, stack pointer, flags and code segment) and its stack
// segment, so that an unwind through it goes on at the point of the fault.
// Then it calls the routine in RAX with the arguments in RCX and RDX, the
// stack pointer a multiple of 16 with the callee's 32 bytes of home space.
extern "C" void vx_resumed_call();
__asm__(R"(
	.text
	.p2align 4
	.def	vx_resumed_call;	.scl	2;	.type	32;	.endef
	.seh_proc	vx_resumed_call
vx_resumed_call:
	.seh_pushframe
	movq	%r8, (%rsp)
	movq	%r11, 8(%rsp)
	movq	%r10, 16(%rsp)
	movq	%r9, 24(%rsp)
	movq	$0, 32(%rsp)
	movw	%ss, 32(%rsp)
	subq	$40, %rsp
	.seh_stackalloc	40
	.seh_endprologue
	call	*%rax
	int3
	.seh_endproc
)");

namespace platform {

namespace {

// The machine frame: instruction pointer, code segment, flags, stack
// pointer, stack segment.
constexpr DWORD64 machine_frame_size = 5 * 8;

// The stack just below the faulting stack pointer holds the dispatch's own
// records while the handler runs, so the frame is filled only once the
// thread is resumed. A little is left above it all the same.
constexpr DWORD64 gap_below_fault = 128;

// The trap flag would stop the resumed thread after one instruction, the
// alignment-check flag would trap its own accesses, and the calling
// convention wants the direction flag clear.
constexpr DWORD cleared_flags = 0x100 | 0x400 | 0x40000;

}  // namespace

void resume_in_call(CONTEXT& context, resumed_routine routine, std::uintptr_t first, std::uintptr_t second) {
  // The frame's address is 8 more than a multiple of 16, so that the stack
  // pointer is a multiple of 16 at the call, after the entry's 40 bytes.
  const DWORD64 frame_at = ((context.Rsp - gap_below_fault - machine_frame_size) & ~DWORD64{15}) - 8;
  context.R8 = context.Rip;
  context.R9 = context.Rsp;
  context.R10 = context.EFlags;
  context.R11 = context.SegCs;
  context.Rsp = frame_at;
  context.Rip = reinterpret_cast<DWORD64>(&vx_resumed_call);
  context.Rax = reinterpret_cast<DWORD64>(routine);
  context.Rcx = first;
  context.Rdx = second;
  context.EFlags &= ~cleared_flags;
  // The registers set here are restored on resumption only when named.
  context.ContextFlags |= CONTEXT_CONTROL | CONTEXT_INTEGER;
}

}  // namespace platform
