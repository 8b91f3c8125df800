// Scheduling over one queue of coroutines, actors, futures and their proxies.

// The setters of data slots share Coroutine's native one, which takes the
// slot's name from the message.
addSetters := method(o, names, names foreach(n, o setSlot("set" .. n asCapitalized, Coroutine getSlot("setResult"))))
Scheduler := Object clone do(
    type := "Scheduler"
    yieldingCoros := list()
    timers := list()
    addSetters(self, list("yieldingCoros", "timers"))
    currentCoroutine := method(Coroutine currentCoroutine)
    waitForCorosToComplete := method(
        r := nil
        while(Scheduler yieldingCoros size > 0, r = Coroutine currentCoroutine yield)
        r
    )
)

Coroutine do(
    yieldingCoros := Scheduler yieldingCoros
    parentCoroutine := nil
    runTarget := nil
    runLocals := nil
    runMessage := nil
    result := nil
    exception := nil
    inException := false
    stackSize := 131072
    debugWriteln := nil
    ignoredCoroutineMethodNames := list("setResult", "main", "pauseCurrentAndResumeSelf", "resumeParentCoroutine", "raiseException")
    label := method(self uniqueId)
    setLabel := method(s, l := s .. "_" .. self uniqueId; self setSlot("label", l); l)
    typeId := method("Coroutine_" .. self uniqueId)

    main := method(setResult(getSlot("runTarget") doMessage(runMessage, getSlot("runLocals"))))
    raiseException := method(e, setException(e); resumeParentCoroutine)
    showStack := method(write(backTraceString))
    showYielding := method(s,
        writeln("   ", label, " ", s)
        yieldingCoros foreach(c, writeln("    ", c uniqueId))
    )
)

Object do(
    wait := method(s,
        if(Scheduler yieldingCoros isEmpty,
            System sleep(s)
            return System)
        end := Date now asNumber + s
        while(Date now asNumber < end, yield)
        nil
    )

    actorRun := method(
        if(self hasLocalSlot("actorQueue"),
            if(actorQueue size == 0, actorCoroutine resumeLater),
            self setSlot("actorQueue", list())
            self setSlot("actorCoroutine", Coroutine clone setRunTarget(self) setRunLocals(self) setRunMessage(message(actorProcessQueue)))
            actorCoroutine resumeLater
        )
        self
    )
    actorSend := method(msg, wantsFuture,
        f := Future clone setRunTarget(self) setRunMessage(msg)
        if(wantsFuture not, f setSlot("isAsync", true))
        actorRun
        actorQueue append(f)
        if(wantsFuture, f futureProxy, nil)
    )
    actorProcessQueue := method(
        loop(
            while(actorQueue size > 0,
                f := actorQueue first
                f compute
                actorQueue removeFirst
                if(actorQueue size > 0, yield)
            )
            Coroutine currentCoroutine pause
        )
    )
    handleActorException := method(e, e showStack)
)

Future := Object clone do(
    type := "Future"
    runTarget := nil
    runMessage := nil
    waitingCoros := nil
    proxy := nil
    isAsync := false
    isDone := false
    value := nil
    raised := nil
    addSetters(self, list("runTarget", "runMessage", "waitingCoros"))
    futureProxy := method(
        self setSlot("waitingCoros", list())
        self setSlot("proxy", FutureProxy with(self))
        getSlot("proxy")
    )
    // Runs the message in the actor; an exception goes to every waiter.
    compute := method(
        r := nil
        e := try(r = getSlot("runTarget") doMessage(runMessage, getSlot("runTarget")))
        if(e,
            if(isAsync, getSlot("runTarget") handleActorException(e))
            finish(nil, e),
            setResult(getSlot("r")))
    )
    setResult := method(v,
        if(nil isIdenticalTo(getSlot("proxy")), return false)
        finish(getSlot("v"), nil)
    )
    finish := method(v, e,
        self setSlot("value", getSlot("v"))
        self setSlot("raised", e)
        self setSlot("isDone", true)
        if(waitingCoros, waitingCoros foreach(c, c resumeLater))
        self
    )
    waitOnResult := method(
        if(isDone not,
            waitingCoros append(Coroutine currentCoroutine)
            Coroutine currentCoroutine pause
        )
        if(raised, raised pass)
        getSlot("value")
    )
)

FutureProxy := Object clone do(
    type := "FutureProxy"
    with := method(fu,
        p := Object clone
        p setSlot("_future", fu)
        // a block: its scope, not the proxy, resolves the names it uses
        p setSlot("forward", block(
            m := call message
            if(m name == "type" and fu isDone not, return "FutureProxy")
            v := fu waitOnResult
            getSlot("v") doMessage(m clone setNext(nil), call sender)
        ) setIsActivatable(true))
        p setProtos(list())
        getSlot("p")
    )
    _forward := method(
        v := self _future waitOnResult
        getSlot("v") doMessage(call message clone setNext(nil), call sender)
    )
)

Notifier := Object clone do(
    type := "Notifier"
    addListener := method(obj,
        if(self hasLocalSlot("listeners") not, self setSlot("listeners", list()))
        listeners append(obj)
        self
    )
    removeListener := method(obj,
        if(self hasLocalSlot("listeners") not, return false)
        listeners remove(obj)
        self
    )
    notifyListeners := method(
        m := call argAt(0)
        if(self hasLocalSlot("listeners") not, return false)
        listeners foreach(l, if(l hasSlot(m name), l doMessage(m, call sender)))
        false
    )
)

Lobby removeSlot("addSetters")
