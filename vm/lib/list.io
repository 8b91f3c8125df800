// Parts of List and Map written in Io: cursors, sorting by computed keys,
// serialization.

List ListCursor := Object clone do(
    type := "ListCursor"
    collection := nil
    index := 0
    setCollection := method(c, collection = c; self)
    setIndex := method(i, index = i; self)
    value := method(collection at(index))
    next := method(if(index < collection size - 1, index = index + 1; true, false))
    previous := method(if(index > 0, index = index - 1; true, false))
    insert := method(v, collection atInsert(index, v))
    remove := method(collection removeAt(index))
)

List cursor := method(ListCursor clone setCollection(self))

// Items paired with keys; sort orders them by the keys.
SchwartzianList := Object clone do(
    type := "SchwartzianList"
    pairs := nil

    // keys: (message sent to each item) or (name, body), in ctx
    forItems := method(items, args, ctx,
        keys := if(args size == 1,
            items map(item, item doMessage(args at(0), ctx))
        ,
            name := args at(0) name
            items map(item, ctx setSlot(name, item); ctx doMessage(args at(1), ctx))
        )
        s := self clone
        s pairs = keys map(i, k, list(k, items at(i)))
        s
    )

    // sort, sort(op), sort(x, y, body)
    sort := method(
        m := call message
        ctx := call sender
        sorted := if(m argCount == 0,
            pairs sortBy(block(a, b, a at(0) < b at(0)))
        ,
            if(m argCount < 3,
                op := m argAt(0) name
                pairs sortBy(block(a, b, a at(0) perform(op, b at(0))))
            ,
                xName := m argAt(0) name
                yName := m argAt(1) name
                body := m argAt(2)
                pairs sortBy(block(a, b, ctx setSlot(xName, a at(0)); ctx setSlot(yName, b at(0)); ctx doMessage(body)))
            )
        )
        sorted map(at(1))
    )
)

List sortKey := method(SchwartzianList forItems(self, call message arguments, call sender))
List sortByKey := method(SchwartzianList forItems(self, call message arguments, call sender) sort)

List justSerialized := method(stream, stream write("list(" .. self map(serialized) join(", ") .. ");"))
Map justSerialized := method(stream,
    stream write("Map clone do(" .. self keys map(k, "atPut(" .. k serialized .. ", " .. self at(k) serialized .. ");") join .. ");")
)
