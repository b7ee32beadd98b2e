# Lumivarka's native R worker.
#
# Requests arrive on standard input, one JSON message per line; every answer
# goes out as one JSON message per line on the protocol descriptor named by
# LUMIVARKA_PROTOCOL_FD. What a run prints (output, messages, warnings) is
# collected and sent as "stdout" and "stderr" messages; base graphics drawn
# during a run come back as PNG images.
#
# Interrupts: before it sends SIGINT the application writes an "interrupt"
# line naming the run to stop. A signal says only that such a line was
# written, so on a signal the worker reads what has arrived and stops the
# run in progress only if a line names it; a signal for a run that has
# already ended, or one that comes between runs, is ignored. The worker
# itself carries on.

if (!requireNamespace("jsonlite", quietly = TRUE)) {
  cat("The Lumivarka worker needs the R package jsonlite.\n", file = stderr())
  quit(save = "no", status = 42)
}

.lumivarka <- new.env(parent = baseenv())

local({
  worker <- .lumivarka
  fd <- Sys.getenv("LUMIVARKA_PROTOCOL_FD", "3")
  if (!grepl("^[0-9]+$", fd)) fd <- "3"
  worker$protocol <- file(paste0("/dev/fd/", fd), open = "wb", raw = TRUE)
  # Standard input is read through two descriptions of the same pipe: one
  # that waits for the next request and one that only takes what has already
  # arrived, for the interrupt lines sent during a run. Both read with plain
  # read(2) into the worker's own buffer, so no bytes hide in a connection's
  # buffer and a signal during a read loses nothing.
  worker$wait_input <- tryCatch(fifo("/dev/stdin", open = "rb", blocking = TRUE), error = function(e) NULL)
  worker$peek_input <- if (!is.null(worker$wait_input)) {
    tryCatch(fifo("/dev/stdin", open = "rb", blocking = FALSE), error = function(e) NULL)
  }
  if (is.null(worker$peek_input)) {
    # Not a pipe (a file, say): lines are read one by one and a signal
    # during a run stops that run.
    if (!is.null(worker$wait_input)) close(worker$wait_input)
    worker$wait_input <- file("stdin", open = "r")
  }
  worker$lines <- list()
  worker$partial <- list()
  worker$ended <- FALSE
  worker$interrupted <- character()
  worker$run_id <- NULL
  worker$device <- NULL
  worker$plot_folder <- tempfile("lumivarka-plots-")
  dir.create(worker$plot_folder)

  worker$parse_request <- function(line) {
    text <- tryCatch(rawToChar(line), error = function(e) "")
    Encoding(text) <- "UTF-8"
    if (!nzchar(trimws(text))) return(NULL)
    message <- tryCatch(jsonlite::fromJSON(text, simplifyVector = FALSE), error = function(e) NULL)
    if (is.list(message) && !is.null(names(message))) message else NULL
  }

  # Adds bytes read from standard input; complete lines join the queue in
  # order, and the runs interrupt lines name are noted at once.
  worker$take <- function(chunk) {
    ends <- which(chunk == as.raw(10L))
    start <- 1L
    for (end in ends) {
      line <- c(unlist(worker$partial, use.names = FALSE), chunk[seq_len(end - start) + start - 1L])
      worker$partial <- list()
      start <- end + 1L
      if (length(line) < 1024L && length(grepRaw("interrupt", line, fixed = TRUE)) > 0L) {
        message <- worker$parse_request(line)
        if (identical(message$kind, "interrupt") && is.character(message$id)) {
          worker$interrupted <- union(worker$interrupted, message$id)
        }
      }
      worker$lines[[length(worker$lines) + 1L]] <- line
    }
    if (start <= length(chunk)) worker$partial[[length(worker$partial) + 1L]] <- chunk[start:length(chunk)]
  }

  # Takes what has arrived on standard input without waiting.
  worker$collect <- function() {
    if (is.null(worker$peek_input)) return(invisible())
    repeat {
      chunk <- tryCatch(readBin(worker$peek_input, "raw", 1048576L), error = function(e) raw())
      if (length(chunk) == 0L) break
      worker$take(chunk)
    }
  }

  # The next request line as bytes, waiting for it; NULL once the input has
  # ended. Interrupts stay pending while this waits: they are dealt with
  # once the line is safely in the queue.
  worker$next_line <- function() {
    suspendInterrupts(repeat {
      if (length(worker$lines) > 0L) {
        line <- worker$lines[[1L]]
        worker$lines[[1L]] <- NULL
        return(line)
      }
      if (worker$ended) {
        if (length(worker$partial) == 0L) return(NULL)
        line <- unlist(worker$partial, use.names = FALSE)
        worker$partial <- list()
        return(line)
      }
      if (is.null(worker$peek_input)) {
        line <- readLines(worker$wait_input, n = 1L, warn = FALSE, encoding = "UTF-8")
        if (length(line) == 0L) worker$ended <- TRUE else worker$take(c(charToRaw(line), as.raw(10L)))
      } else {
        chunk <- tryCatch(readBin(worker$wait_input, "raw", 1048576L), error = function(e) raw())
        if (length(chunk) == 0L) worker$ended <- TRUE else worker$take(chunk)
      }
    })
  }

  # Whether the run in progress is one the application asked to stop.
  worker$stop_asked <- function() {
    suspendInterrupts({
      worker$collect()
      !is.null(worker$run_id) && (is.null(worker$peek_input) || worker$run_id %in% worker$interrupted)
    })
  }

  # A calling handler for interrupts: one that is not for the run in
  # progress is resumed as if it never came.
  worker$on_interrupt <- function(condition) {
    if (!worker$stop_asked() && !is.null(findRestart("resume"))) invokeRestart("resume")
  }

  # The paper's files show as the code names them, "/data/<name>" and
  # "/src/<name>", not as the folders on this computer they are kept in.
  worker$runtime_paths <- function(text) {
    if (!is.character(text) || length(text) != 1L) return(text)
    for (prefix in c("/data/", "/src/")) {
      root <- Sys.getenv(if (prefix == "/data/") "LUMIVARKA_DATA_ROOT" else "LUMIVARKA_SRC_ROOT")
      if (nzchar(root)) text <- gsub(paste0(sub("/+$", "", root), "/"), prefix, text, fixed = TRUE)
    }
    text
  }

  worker$send <- function(message) {
    if (is.character(message$kind) && message$kind %in% c("stdout", "stderr", "failed", "value")) {
      for (field in c("text", "errorMessage", "traceback", "repr"))
        if (!is.null(message[[field]])) message[[field]] <- worker$runtime_paths(message[[field]])
    }
    line <- enc2utf8(as.character(jsonlite::toJSON(message, auto_unbox = TRUE, digits = NA, null = "null")))
    # A line is never cut by an interrupt: the application would drop it.
    # Written as it is, in every locale: a captured table's line runs to
    # megabytes, and copying it with its line break into raw bytes took about
    # as long as R takes to write the table.
    suspendInterrupts({
      writeLines(line, worker$protocol, useBytes = TRUE)
      flush(worker$protocol)
    })
  }

  worker$text_of <- function(path) {
    size <- file.size(path)
    if (is.na(size) || size == 0) return("")
    text <- readChar(path, size, useBytes = TRUE)
    Encoding(text) <- "UTF-8"
    text
  }

  worker$read_context <- function(path) {
    if (is.null(path) || !nzchar(path) || !file.exists(path)) return(NULL)
    context <- tryCatch(jsonlite::fromJSON(path, simplifyVector = TRUE), error = function(e) NULL)
    if (!is.list(context) || is.null(context$figure_dir)) return(NULL)
    context
  }

  worker$error_text <- function(error) {
    call <- conditionCall(error)
    # An error raised at the top of the user's code names the worker's eval.
    if (is.call(call) && identical(call[[1]], as.name("eval"))) call <- NULL
    message <- conditionMessage(error)
    if (is.null(call)) return(paste0("Error: ", message))
    paste0("Error in ", paste(deparse(call, nlines = 1L), collapse = ""), ": ", message)
  }

  worker$printed <- function(value) {
    paste(utils::capture.output(print(value)), collapse = "\n")
  }

  # Evaluates the code's expressions one by one in the global environment,
  # printing visible values as the console would; the last visible value is
  # the run's value instead.
  worker$evaluate <- function(expressions) {
    last <- NULL
    count <- length(expressions)
    for (index in seq_len(count)) {
      result <- withVisible(eval(expressions[[index]], envir = globalenv()))
      if (!result$visible) next
      if (index < count) print(result$value) else last <- result
    }
    last
  }

  worker$open_plots <- function(context) {
    unlink(file.path(worker$plot_folder, "*"))
    width <- 7
    dpi <- 100
    if (!is.null(context)) {
      if (is.numeric(context$width_mm) && context$width_mm > 0) width <- context$width_mm / 25.4
      if (is.numeric(context$dpi) && context$dpi > 0) dpi <- context$dpi
    }
    grDevices::png(filename = file.path(worker$plot_folder, "plot-%03d.png"), width = width,
                   height = width * 5 / 7, units = "in", res = dpi)
    list(device = grDevices::dev.cur(), width = width, height = width * 5 / 7)
  }

  worker$close_plots <- function(device) {
    if (device$device %in% grDevices::dev.list()) grDevices::dev.off(device$device)
  }

  worker$collect_plots <- function(run_id, device, context) {
    pages <- sort(list.files(worker$plot_folder, pattern = "^plot-[0-9]+\\.png$", full.names = TRUE))
    plots <- list()
    for (index in seq_along(pages)) {
      page <- pages[[index]]
      size <- file.size(page)
      if (is.na(size) || size == 0) next
      bytes <- readBin(page, "raw", size)
      plot <- list(kind = "plot", id = run_id, mime = "image/png", data = jsonlite::base64_enc(bytes))
      if (!is.null(context)) {
        folder <- context$figure_dir
        dir.create(folder, recursive = TRUE, showWarnings = FALSE)
        figure_id <- paste0(tolower(substr(run_id, 1, 8)), "-", index)
        target <- file.path(folder, paste0(figure_id, ".png"))
        if (file.copy(page, target, overwrite = TRUE)) {
          plot$figure <- list(id = figure_id, files = list(png = target), alt = "",
                              width_mm = round(device$width * 25.4, 1),
                              height_mm = round(device$height * 25.4, 1))
        }
      }
      plots[[length(plots) + 1L]] <- plot
    }
    unlink(pages)
    plots
  }

  worker$run <- function(message) {
    run_id <- if (is.character(message$id)) message$id else ""
    prepared <- suspendInterrupts(worker$prepare_run(run_id, message))
    if (!is.null(prepared$outcome)) {
      worker$finish_run(run_id, prepared$outcome)
      return(invisible())
    }
    outcome <- NULL
    last <- tryCatch(
      withCallingHandlers(worker$evaluate(prepared$expressions), interrupt = worker$on_interrupt),
      interrupt = function(e) {
        outcome <<- worker$cancelled(run_id)
        NULL
      },
      error = function(e) {
        outcome <<- list(kind = "failed", id = run_id, errorMessage = worker$error_text(e),
                         errorKind = "execution")
        NULL
      })
    suspendInterrupts({
      sink(type = "message")
      sink()
      close(prepared$output)
      close(prepared$messages)
      worker$close_plots(prepared$device)
      printed <- worker$text_of(prepared$output_path)
      complaints <- worker$text_of(prepared$messages_path)
      unlink(c(prepared$output_path, prepared$messages_path))
      if (nzchar(printed)) worker$send(list(kind = "stdout", id = run_id, text = printed))
      if (nzchar(complaints)) worker$send(list(kind = "stderr", id = run_id, text = complaints))
      if (is.null(outcome)) {
        shown <- if (is.null(last)) NULL else tryCatch(worker$printed(last$value), error = function(e) NULL)
        if (!is.null(shown) && nzchar(shown)) worker$send(list(kind = "value", id = run_id, repr = shown))
        for (plot in worker$collect_plots(run_id, prepared$device, prepared$context)) worker$send(plot)
        outcome <- list(kind = "result", id = run_id, ok = TRUE)
      } else {
        unlink(file.path(worker$plot_folder, "*"))
      }
      worker$device <- NULL
      worker$finish_run(run_id, outcome)
    })
  }

  worker$cancelled <- function(run_id) {
    list(kind = "failed", id = run_id, errorMessage = "Execution interrupted.", errorKind = "cancelled")
  }

  # Everything a run needs before the user's code starts; an outcome instead
  # when the run ends before it starts.
  worker$prepare_run <- function(run_id, message) {
    worker$run_id <- run_id
    # An interrupt sent with the run may already be in the input.
    if (worker$stop_asked() && !is.null(worker$peek_input)) return(list(outcome = worker$cancelled(run_id)))
    context_path <- message$hostContext
    if (is.null(context_path)) context_path <- Sys.getenv("FENNIK_HOST_CONTEXT")
    context <- worker$read_context(context_path)
    expressions <- tryCatch(parse(text = if (is.character(message$code)) message$code else "", keep.source = FALSE),
                            error = function(e) e)
    if (inherits(expressions, "error")) {
      return(list(outcome = list(kind = "failed", id = run_id, errorMessage = conditionMessage(expressions),
                                 errorKind = "execution")))
    }
    prepared <- list(expressions = expressions, context = context,
                     output_path = tempfile("lumivarka-out-"), messages_path = tempfile("lumivarka-err-"))
    prepared$output <- file(prepared$output_path, open = "wt", encoding = "UTF-8")
    prepared$messages <- file(prepared$messages_path, open = "wt", encoding = "UTF-8")
    prepared$device <- worker$open_plots(context)
    worker$device <- prepared$device
    sink(prepared$output)
    sink(prepared$messages, type = "message")
    prepared
  }

  # The run's end goes out last, once the worker no longer counts the run as
  # in progress: an interrupt that comes after it is for no run.
  worker$finish_run <- function(run_id, outcome) {
    worker$run_id <- NULL
    worker$interrupted <- setdiff(worker$interrupted, run_id)
    worker$send(outcome)
  }

  worker$install <- function(message) {
    install_id <- message$id
    names <- vapply(message$packages, function(package) as.character(package$name), "")
    if (length(names) == 0) {
      worker$send(list(kind = "installed", id = install_id, ok = TRUE))
      return(invisible())
    }
    library_path <- Sys.getenv("R_LIBS_USER")
    if (!nzchar(library_path)) library_path <- .libPaths()[[1]]
    dir.create(library_path, recursive = TRUE, showWarnings = FALSE)
    repos <- message$repos
    if (is.null(repos) || !nzchar(repos)) repos <- "https://cloud.r-project.org"
    log <- utils::capture.output(
      tryCatch(utils::install.packages(names, lib = library_path, repos = repos, quiet = TRUE),
               error = function(e) message(conditionMessage(e)), warning = function(w) message(conditionMessage(w))),
      type = "message")
    missing <- names[!vapply(names, function(name) {
      nzchar(system.file(package = name, lib.loc = library_path))
    }, TRUE)]
    if (length(missing) == 0) {
      worker$send(list(kind = "installed", id = install_id, ok = TRUE))
    } else {
      # What happened comes first, in words; the installer's own lines follow.
      offline <- any(grepl("resolve host|Could not resolve|Couldn't connect|Timeout was reached|unable to access index|cannot open URL",
                           log, ignore.case = TRUE))
      first <- if (offline) {
        paste0("No network connection: couldn't install ", paste(missing, collapse = ", "), " (",
               sub("^https?://([^/]+).*$", "\\1", repos), " can't be reached).")
      } else paste0("Couldn't install ", paste(missing, collapse = ", "), ".")
      reason <- paste(c(first, utils::tail(log, 3)), collapse = "\n")
      worker$send(list(kind = "failed", id = install_id, errorMessage = reason, errorKind = "execution"))
    }
  }

  # The file on this computer for a runtime path "/data/<name>" or
  # "/src/<name>": <name> in the paper's data or source folder. Nothing is
  # written anywhere else.
  worker$local_file_path <- function(path) {
    roots <- c("/data/" = "LUMIVARKA_DATA_ROOT", "/src/" = "LUMIVARKA_SRC_ROOT")
    for (prefix in names(roots)) {
      if (!startsWith(path, prefix)) next
      name <- substring(path, nchar(prefix) + 1)
      root <- Sys.getenv(roots[[prefix]])
      if (!nzchar(root)) stop(paste0("this runtime has no folder for ", prefix))
      if (!nzchar(name) || name %in% c(".", "..") || grepl("[/\\\\]", name)) stop(paste0("not a file name: ", name))
      return(file.path(root, name))
    }
    stop(paste0("not a data or source path: ", path))
  }

  # What the file functions open for paths code passes them: each runtime
  # path "/data/<name>" or "/src/<name>" with a single file name becomes the
  # file in the paper's data or source folder; everything else (other
  # paths, connections, "..") stays as it is.
  worker$mapped_paths <- function(paths) {
    if (!is.character(paths)) return(paths)
    roots <- c("/data/" = "LUMIVARKA_DATA_ROOT", "/src/" = "LUMIVARKA_SRC_ROOT")
    for (prefix in names(roots)) {
      root <- Sys.getenv(roots[[prefix]])
      if (!nzchar(root)) next
      names <- substring(paths, nchar(prefix) + 1)
      hit <- !is.na(paths) & startsWith(paths, prefix) & nzchar(names) & !(names %in% c(".", "..")) &
        !grepl("[/\\\\]", names)
      paths[hit] <- file.path(root, names[hit])
    }
    paths
  }

  # Code addresses the paper's files as in every runtime, at "/data/<name>"
  # and "/src/<name>". Base R's connections and file queries take the mapped
  # path, so read.csv, read.table, readLines, scan, readRDS, load and
  # file.exists find them wherever they are called from.
  worker$map_runtime_paths <- function() {
    mapper <- worker$mapped_paths
    replace <- function(name, replacement) {
      base <- baseenv()
      unlockBinding(name, base)
      assign(name, replacement, envir = base)
      lockBinding(name, base)
    }
    for (name in c("file", "gzfile", "bzfile", "xzfile")) {
      original <- get(name, envir = baseenv())
      mapped <- original
      body(mapped) <- call("{", call("<-", as.name("description"), as.call(list(mapper, as.name("description")))),
                           body(original))
      replace(name, mapped)
    }
    exists_original <- base::file.exists
    replace("file.exists", function(...) exists_original(mapper(c(...))))
    info_original <- base::file.info
    replace("file.info", function(..., extra_cols = TRUE) info_original(mapper(c(...)), extra_cols = extra_cols))
  }

  worker$write_file <- function(message) {
    path <- if (is.null(message$path)) "" else message$path
    failure <- tryCatch({
      target <- worker$local_file_path(path)
      bytes <- jsonlite::base64_dec(if (is.null(message$data)) "" else message$data)
      dir.create(dirname(target), recursive = TRUE, showWarnings = FALSE)
      # A large file comes as a first piece and pieces to append.
      connection <- file(target, open = if (isTRUE(message$append)) "ab" else "wb", raw = TRUE)
      on.exit(close(connection))
      writeBin(bytes, connection)
      NULL
    }, error = function(e) conditionMessage(e), warning = function(w) conditionMessage(w))
    # The app waits for the answer that names its request.
    write_id <- if (is.character(message$id)) message$id else ""
    if (is.null(failure)) {
      worker$send(list(kind = "written", id = write_id, language = "r"))
    } else {
      worker$send(list(kind = "log", language = "r", text = paste0("writeFile failed: ", failure)))
      worker$send(list(kind = "failed", id = write_id, errorMessage = paste0("Couldn't write ", path, ": ", failure),
                       errorKind = "execution"))
    }
  }

  worker$handle <- function(message) {
    kind <- message$kind
    if (!is.character(kind)) return(invisible())
    if (kind == "warmUp") {
      worker$send(list(kind = "ready", language = "r"))
    } else if (kind == "run") {
      worker$run(message)
    } else if (kind == "install") {
      worker$install(message)
    } else if (kind == "writeFile") {
      worker$write_file(message)
    } else if (kind == "reset") {
      rm(list = ls(globalenv(), all.names = TRUE), envir = globalenv())
    } else if (kind == "interrupt") {
      # Read after its run ended: nothing left to stop.
      worker$interrupted <- setdiff(worker$interrupted, message$id)
    }
  }

  # What an interrupt for the run in progress leaves behind when it came
  # outside the user's code: the run still ends, as cancelled, and its
  # output capture is undone.
  worker$recover <- function() {
    while (sink.number() > 0) sink()
    if (sink.number(type = "message") != 2) sink(type = "message")
    if (!is.null(worker$device)) worker$close_plots(worker$device)
    worker$device <- NULL
    if (!is.null(worker$run_id)) worker$finish_run(worker$run_id, worker$cancelled(worker$run_id))
  }

  worker$serve <- function() {
    options(warn = 1)
    worker$map_runtime_paths()
    # An interrupt that finds none of the handlers below (between two
    # requests, or while one is being taken back) is for no run: it is
    # resumed, never left to end the worker.
    withCallingHandlers(repeat {
      step <- tryCatch(withCallingHandlers({
        line <- worker$next_line()
        if (is.null(line)) {
          "end"
        } else {
          message <- worker$parse_request(line)
          if (!is.null(message)) worker$handle(message)
          "next"
        }
      }, interrupt = worker$on_interrupt), interrupt = function(e) "interrupted")
      if (identical(step, "end")) break
      if (identical(step, "interrupted")) suspendInterrupts(worker$recover())
    }, interrupt = function(condition) {
      if (!is.null(findRestart("resume"))) invokeRestart("resume")
    })
  }
})

.lumivarka$serve()
